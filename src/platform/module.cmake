# The window system draws with SDL2 (surfaces, SDL_ttf, SDL_image) and finds
# fonts with fontconfig.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TL_WS REQUIRED IMPORTED_TARGET sdl2 SDL2_ttf SDL2_image fontconfig)
target_link_libraries(tl_platform PUBLIC PkgConfig::TL_WS)
