// The devices' part in the runtime's end: the scanner's polling stops and
// every serial line closes when the runtime shuts down (RuntimeShutdown),
// whoever left them open. The app layer lies below the devices, so it is
// handed a function to call.
#include "app/startup.h"
#include "devices/device.h"
#include "devices/scanner.h"
#include "devices/serialport.h"

namespace tl {
namespace {

void StopDevices() {
  ScannerStop();  // first: it reports through _SERIAL, and its port is one of them
  SerialCloseAll();
}

}  // namespace

void DevicesInstall() { RuntimeSetDeviceShutdown(&StopDevices); }

}  // namespace tl
