// Pop-up captures built from definition strings: RunPopup, CaptureValues,
// CapturePopup, AskPopup and AskFlags, with the remembered values of the
// last confirmed entry (environment section 9 item 7; item 6 the screen's
// signature, item 1 the condition built from it).
#pragma once
#include <cstdint>
#include <string>

#include "core/strarea.h"
#include "platform/ws.h"
#include "screens/capture.h"

namespace tl {

constexpr uint16_t kEnvItemConditions = 1;
constexpr uint16_t kEnvItemSignature = 6;
constexpr uint16_t kEnvItemRemembered = 7;

// The result of a capture.
struct CaptureResult {
  Status status;           // 0 confirmed, 122 cancelled, or an error
  std::string values;      // comma list of the quoted values
  std::string conditions;  // "&&"-joined conditions
};

// Callback of CapturePopup: called with the last key code.
using PopupCallback = Status (*)(uint16_t last_key);

// Builds and shows a pop-up capture of the definition (a new kind-5 window
// when parent is 0). 0 or an error (the level is closed again on failure).
Status RunPopup(DynString title, DynString definition, uint16_t flags, Hwnd parent,
                ScreenCallback callback);
// Runs the capture of the open pop-up to its end and collects the values.
CaptureResult CaptureValues(DynString definition);
// RunPopup and CaptureValues in one.
CaptureResult AskPopup(DynString title, DynString definition);
// RunPopup; after success or 122 the definition goes on stack 32 and the
// callback gets _LASTKEY; its result is returned.
Status CapturePopup(DynString title, DynString definition, PopupCallback callback);
// One logical field per option name; the answers become the bits of system
// integer var. 0, 122 or an error.
Status AskFlags(DynString title, DynString names, uint16_t var);

}  // namespace tl
