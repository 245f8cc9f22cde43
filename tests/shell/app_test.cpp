#include "shell/app.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/file_io.hpp"
#include "data/log.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

int probe_view(LaunchArgs& args, GameFiles& files) {
    log_line("probe %s %zu", args.preview_name.c_str(), files.roots.size());
    return 7;
}

int throwing_view(LaunchArgs&, GameFiles&) { throw std::runtime_error("Spieldatei fehlt: kaputt"); }

class RunApp : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_text(dir.path() / "game" / "PAK" / "texture.pak", "");
        test::write_text(dir.path() / "game" / "World" / "sectors.wldx", "");
        open_log_file(dir.str("orvane.log"));
    }
    void TearDown() override { open_log_file(dir.str("after.log")); }

    int run(std::vector<std::string> words) {
        words.insert(words.begin(), "engine");
        set_command_line(std::move(words));
        LaunchArgs args = LaunchArgs::parse();
        return run_app(args, views);
    }
    std::string log() { return test::read_text_lf(dir.path() / "orvane.log"); }

    // The shell runs whatever registry it is handed.
    const std::vector<PreviewView> views = {{"probe", "Prüfansicht für Tests", probe_view},
                                            {"boom", "wirft", throwing_view}};
    test::TempDir dir;
};

TEST_F(RunApp, RunsTheNamedViewWithTheSettledFolders) {
    EXPECT_EQ(run({"-data", dir.str("game"), "-preview", "probe", "-background"}), 7);
    EXPECT_EQ(log(),
              "Spielverzeichnis: " + dir.str("game") + "\nDatenwurzel: " + dir.str("game") + "\nprobe probe 1\n");
}

TEST_F(RunApp, UnknownViewsAreListed) {
    EXPECT_EQ(run({"-data", dir.str("game"), "-preview", "help", "-background"}), 0);
    // Every row in listing order, each as name, ": ", help, line feed.
    EXPECT_NE(log().find("Prüfansichten:\nprobe: Prüfansicht für Tests\nboom: wirft\n"), std::string::npos) << log();
    EXPECT_EQ(run({"-data", dir.str("game"), "-preview", "nosuch", "-background"}), 1);
    EXPECT_EQ(run({"-data", dir.str("game"), "-preview", "Probe", "-background"}), 1);
}

TEST_F(RunApp, PreviewAsLastWordRunsTheGame) {
    // The game starts and stops at the fixture's empty texture archive; no view is listed or run.
    EXPECT_THROW(run({"-data", dir.str("game"), "-background", "-preview"}), std::runtime_error);
    EXPECT_NE(log().find("Sitzung: Einstellungen"), std::string::npos) << log();
    EXPECT_EQ(log().find("Prüfansichten"), std::string::npos);
    EXPECT_EQ(log().find("probe"), std::string::npos);
}

// An autopilot run logs into its output folder from the start: the error lands there, and the
// user's orvane.log beside the program is never opened.
TEST_F(RunApp, EscapedExceptionIsLoggedAndGivesOne) {
    const std::string beside = join_path(module_directory(), "orvane.log");
    const bool existed = is_file(beside);
    const std::string before = existed ? read_text_file(beside) : std::string();
    set_command_line({"engine", "-data", dir.str("game"), "-preview", "boom", "-autopilot", "-autopilot-out",
                      dir.str("out/autopilot")});
    EXPECT_EQ(engine_main(views), 1);
    const std::string text = test::read_text_lf(dir.path() / "out" / "autopilot" / "orvane.log");
    EXPECT_NE(text.find("Fehler: Spieldatei fehlt: kaputt"), std::string::npos) << text;
    EXPECT_EQ(is_file(beside), existed);
    if (existed) {
        EXPECT_EQ(read_text_file(beside), before);
    }
}

}  // namespace
}  // namespace orvane
