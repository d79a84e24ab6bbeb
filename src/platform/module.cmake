# The window system draws with SDL2 (surfaces, SDL_ttf, SDL_image) and finds
# fonts with fontconfig. Printers are CUPS destinations; the print-dialog
# pages are drawn into PDF with cairo.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TL_WS REQUIRED IMPORTED_TARGET sdl2 SDL2_ttf SDL2_image fontconfig)
pkg_check_modules(TL_PDF REQUIRED IMPORTED_TARGET cairo cairo-pdf)
find_package(Cups REQUIRED)
target_link_libraries(tl_platform PUBLIC PkgConfig::TL_WS PkgConfig::TL_PDF Cups::Cups)
