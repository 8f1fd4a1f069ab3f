// The control's methods that ask the platform: the installed DirectX and Media Player versions,
// and the about box.
#include "fzctrl/control/CFramzelCtrl.h"

#include "fzctrl/control/FramzelIdentity.h"
#include "platform/registry/Registry.h"
#include "platform/ui/MessageBox.h"

#include <array>
#include <cstdio>
#include <string>

namespace fz {
namespace {

namespace reg = fz::registry;

// Both keys are opened under HKEY_LOCAL_MACHINE for reading; the version keys that WMPVersion
// builds start with the same text as kMediaPlayerKey.
constexpr const char* kDirectXKey = "Software\\Microsoft\\DirectX";
constexpr const char* kMediaPlayerKey = "Software\\Microsoft\\MediaPlayer";
// WMPVersion tries versions in this range, newest first, so a version above 15 or below 5 is never
// reported.
constexpr int kNewestMediaPlayer = 15;
constexpr int kOldestMediaPlayer = 5;

// Four bytes, each one decimal digit, most significant first.
long DecimalDigits(const std::uint8_t* digits) {
    // For example, bytes 00 00 00 08 give 8, and bytes 01 02 03 04 give 1234.
    return digits[0] * 1000L + digits[1] * 100L + digits[2] * 10L + digits[3];
}

// Writes both numbers as they were found; bret is FALSE only when both are 0, so a result such as
// 0 and 3 still counts as found.
void Finish(long main, long sub, long* mainversion, long* subversion, Bool* bret) {
    *mainversion = main;
    *subversion = sub;
    *bret = ToBool(main != 0 || sub != 0);
}

} // namespace

void CFramzelCtrl::DXVersion(long* mainversion, long* subversion, Bool* bret) {
    long main = 0;
    long sub = 0;
    reg::Key key;
    if (reg::OpenKey(reg::Hive::LocalMachine, kDirectXKey, reg::Access::Read, &key) ==
        reg::kSuccess) {
        // The buffer starts zero-filled, so a value shorter than 8 bytes leaves its missing digits
        // at 0; size starts as the buffer's capacity.
        std::array<std::uint8_t, 8> bytes{};
        std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
        if (key.QueryValue("InstalledVersion", bytes.data(), &size) == reg::kSuccess) {
            main = DecimalDigits(bytes.data());
            sub = DecimalDigits(bytes.data() + 4);
        }
    }
    // Every path reaches this call, so the outputs are written even when nothing could be read.
    Finish(main, sub, mainversion, subversion, bret);
}

void CFramzelCtrl::WMPVersion(long* mainversion, long* subversion, Bool* bret) {
    long main = 0;
    long sub = 0;
    reg::Key parent;
    if (reg::OpenKey(reg::Hive::LocalMachine, kMediaPlayerKey, reg::Access::Read, &parent) ==
        reg::kSuccess) {
        bool found = false;
        // `found` ends both loops at the first key that opens, so the order is 15.9, 15.8 … 15.0,
        // 14.9 and so on; with only 12.0 and 11.0 present, the result is 12 and 0.
        for (int m = kNewestMediaPlayer; m >= kOldestMediaPlayer && !found; --m) {
            for (int s = 9; s >= 0 && !found; --s) {
                char path[64];
                // The path is absolute under the hive, not relative to `parent`; `parent` only has
                // to open.
                std::snprintf(path, sizeof path, "%s%d.%d", "Software\\Microsoft\\MediaPlayer\\", m,
                              s);
                reg::Key version;
                if (reg::OpenKey(reg::Hive::LocalMachine, path, reg::Access::Read, &version) ==
                    reg::kSuccess) {
                    main = m;
                    sub = s;
                    found = true;
                }
            }
        }
    }
    Finish(main, sub, mainversion, subversion, bret);
}

// With the current constants, the text is "Framzel Control, Version 1.0" and the caption is "About
// Framzel Control"; a control without a window passes 0 as the owner.
void CFramzelCtrl::AboutBox() {
    const std::string text = std::string(kFramzelUserTypeName) + ", Version " +
                             std::to_string(kFramzelVersionMajor) + "." +
                             std::to_string(kFramzelVersionMinor);
    ui::MessageBox(m_window, text, std::string("About ") + kFramzelUserTypeName,
                   ui::kMbOk | ui::kMbIconInformation);
}

} // namespace fz
