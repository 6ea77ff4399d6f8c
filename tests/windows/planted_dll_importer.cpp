// Imports hid.dll and cfgmgr32.dll by name, as a program does that leaves
// finding them to Windows: the planted-library test starts it beside the
// planted copies to show that its setting loads those, so that their staying
// unloaded under usbio2-write.exe means something. Started without
// arguments, it calls neither.
#include <windows.h>
// windows.h first: the headers below rely on its types.
#include <cfgmgr32.h>
extern "C" {
#include <hidsdi.h>
}

int main(int argc, char**) {
    if (argc > 1) {
        GUID guid{};
        ::HidD_GetHidGuid(&guid);
        DEVINST parent = 0;
        return static_cast<int>(::CM_Get_Parent(&parent, 0, 0));
    }
    return 0;
}
