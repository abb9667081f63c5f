// Every offered type must initialise here, and this machine may have no input devices: the
// HID manager lists an injected game pad in their place.

#include "tests/support/HIDTestSupport.h"

namespace {
const bool injected = [] {
    quorel::test::useInjectedDevices({quorel::test::testPad()});
    return true;
}();
}  // namespace
