// The launcher's dialog driven through its controls, as a user would: under wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "data/file_io.hpp"
#include "data/image_file.hpp"
#include "data/settings.hpp"
#include "launcher/launcher_dialog.hpp"
#include "launcher/launcher_ini.hpp"
#include "support/temp_dir.hpp"

namespace {

// Looks the handle up at each call, since a dialog that is closed and opened again has new
// windows.
HWND control(int id) { return static_cast<HWND>(orvane::launcher_control(id)); }

// Returns at most 255 characters, because the buffer also holds the final zero. It starts zeroed,
// so a failed call gives an empty text.
std::wstring text_of(int id) {
    wchar_t buffer[256] = {};
    GetWindowTextW(control(id), buffer, 256);
    return buffer;
}

// Each test gets its own temporary folder, which serves as the launcher's folder: the settings,
// launcher.ini and the mods folder all end up there.
class LauncherDialog : public ::testing::Test {
protected:
    // Can be called again after close_launcher_dialog to see what a new dialog reads from the
    // files. A failed assertion here leaves only this helper, not the test that called it.
    void open() {
        orvane::LauncherOptions options;
        options.dump = dir.str("unused.txt");  // quiet: messages go to the debugger only
        options.mods = dir.str("mods");
        ASSERT_NE(orvane::open_launcher_dialog(options, dir.str()), nullptr);
    }
    // Runs before the fixture's members are destroyed, so the dialog is closed while its folder
    // still exists, also when an assertion ended the test early.
    void TearDown() override { orvane::close_launcher_dialog(); }

    orvane::test::TempDir dir;
};

TEST_F(LauncherDialog, EditedControlsLandInTheFilesAndReadBack) {
    open();
    SetWindowTextW(control(1107), L"0070");
    SetWindowTextW(control(1114), L"1600 x 900");
    SetWindowTextW(control(1111), L"\"Tester\"");
    // Neither this message nor BM_SETCHECK below sends the parent a notification, so saving has to
    // pick up the state from the controls themselves.
    SendMessageW(control(1116), CB_SETCURSEL, 2, 0);  // renderer: GDI
    SendMessageW(control(1104), BM_SETCHECK, BST_CHECKED, 0);
    SetWindowTextW(control(1202), L"7");
    SetWindowTextW(control(1224), L"-x");
    ASSERT_TRUE(orvane::launcher_save());
    // Closing first makes sure that the second dialog below has to take its values from the files.
    orvane::close_launcher_dialog();

    orvane::Settings s;
    ASSERT_TRUE(orvane::load_settings(dir.str("orvane.ini"), s));
    EXPECT_EQ(s.music_volume, 70);
    EXPECT_EQ(s.width, 1600);
    EXPECT_EQ(s.height, 900);
    EXPECT_EQ(s.renderer, "gdi");
    EXPECT_EQ(s.violence, 1);
    EXPECT_EQ(s.player_name, "Tester");
    orvane::LauncherIni ini;
    ASSERT_TRUE(orvane::load_launcher_ini(dir.str("launcher.ini"), ini));
    EXPECT_EQ(ini.switches["-load"], "7");
    EXPECT_EQ(ini.args, "-x");
    EXPECT_TRUE(orvane::is_file(dir.str("mods/load_order.txt")));

    open();
    // The typed "0070" was stored as the number 70 and comes back without its zeros.
    EXPECT_EQ(text_of(1107), L"70");
    EXPECT_EQ(text_of(1114), L"1600 x 900");
    EXPECT_EQ(SendMessageW(control(1116), CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageW(control(1104), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(text_of(1202), L"7");
    const std::string args = orvane::launcher_engine_arguments();
    // Only the end is compared, since the front holds the paths of the temporary folder. The 11 is
    // the length of " -load 7 -x" and must change with that text.
    EXPECT_EQ(args.substr(args.size() - 11), " -load 7 -x");

    // A refused value writes nothing.
    SetWindowTextW(control(1107), L"101");
    EXPECT_FALSE(orvane::launcher_save());
    ASSERT_TRUE(orvane::load_settings(dir.str("orvane.ini"), s));
    EXPECT_EQ(s.music_volume, 70);
}

TEST_F(LauncherDialog, CaptureIsARealPicture) {
    open();
    // open() does not hand out the dialog's handle, so it is found by going up from one of its
    // controls to the top-level window.
    HWND dialog = GetAncestor(control(1001), GA_ROOT);
    ShowWindow(dialog, SW_SHOWNOACTIVATE);
    // The controls paint while messages are handled, so the capture has to wait for this.
    orvane::pump_launcher_messages(300);
    ASSERT_TRUE(orvane::capture_window_png(dialog, dir.str("shot.png")));
    const std::vector<std::uint8_t> bytes = orvane::read_file(dir.str("shot.png"));
    const orvane::Image image = orvane::decode_png(bytes.data(), bytes.size());
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(image.width, client.right);
    EXPECT_EQ(image.height, client.bottom);
    std::set<std::uint32_t> colours(image.pixels.begin(), image.pixels.end());
    // A blank or evenly filled picture would have far fewer colours.
    EXPECT_GT(colours.size(), 16u);
    orvane::test::keep_picture(dir.path() / "shot.png");

    // Edit controls as the user sees them (the game folder's and the music volume's): the
    // frame stands out from the face around it along all four edges, and inside the frame the
    // field's own background fills it (where the face has another colour: the pages are white).
    auto rgb = [&](LONG x, LONG y) { return image.pixels[static_cast<std::size_t>(y) * image.width + x] & 0xFFFFFFu; };
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // A COLORREF keeps red in its lowest byte while the picture's pixels have it in the highest of
    // the three, so the bytes are swapped: 0x0000FF for red becomes 0xFF0000.
    const std::uint32_t field = (GetRValue(window) << 16) | (GetGValue(window) << 8) | GetBValue(window);
    for (int id : {1001, 1107}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(IsWindowVisible(control(id)));
        RECT edit{};
        GetWindowRect(control(id), &edit);
        // Converts from the screen to the dialog's client area, which is what the picture shows,
        // so the corners can be used as pixel positions.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&edit), 2);
        RECT inner{};
        GetClientRect(control(id), &inner);
        MapWindowPoints(control(id), dialog, reinterpret_cast<POINT*>(&inner), 2);
        // rgb() does not check its range, so the rectangle must lie inside the picture, with room
        // for the sample taken 3 pixels to its left.
        ASSERT_GT(edit.left, 3);
        ASSERT_LT(edit.right, image.width);
        ASSERT_LT(edit.bottom, image.height);
        const std::uint32_t face = rgb(edit.left - 3, (edit.top + edit.bottom) / 2);
        int edge = 0;
        int differing = 0;
        // Leaves out 2 pixels at each corner and compares the top and bottom edge in one step,
        // hence the edge += 2.
        for (LONG x = edit.left + 2; x < edit.right - 2; ++x, edge += 2) {
            differing += (rgb(x, edit.top) != face) + (rgb(x, edit.bottom - 1) != face);
        }
        for (LONG y = edit.top + 2; y < edit.bottom - 2; ++y, edge += 2) {
            differing += (rgb(edit.left, y) != face) + (rgb(edit.right - 1, y) != face);
        }
        // For an edit of 100 by 20 pixels the loops compare 2 * 96 + 2 * 16 = 224 pixels, and at
        // least 202 of them must differ from the face.
        EXPECT_GT(differing, edge * 9 / 10) << "of " << edge << " frame pixels";
        // With equal colours a filled field could not be told from its surroundings.
        if (face == field) continue;
        int inside = 0;
        int filled = 0;
        for (LONG y = inner.top; y < inner.bottom; ++y) {
            for (LONG x = inner.left; x < inner.right; ++x, ++inside) filled += rgb(x, y) == field;
        }
        // Half is enough, because the text in the field covers part of the background.
        EXPECT_GT(filled, inside / 2) << "of " << inside << " pixels inside the field";
    }
}

}  // namespace
