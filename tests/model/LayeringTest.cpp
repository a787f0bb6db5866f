// The layers stay apart. The data model builds without a display: no file
// under model/ may include a Qt header. Every folder of ours includes only
// itself and the layers below it (sdk < platform < model < Framework, cloud <
// session < app < home < multiscreen; inside the SDK src < pppp < tz <
// device < media, and the codecs below media), so the SDK includes nothing
// else of ours and no library folder includes the test bed. The SDK and the
// platform layer include no Qt header either.

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/system/QtIncludes.h"
#include "fixtures/system/SourceIncludes.h"
#include "fixtures/system/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Every top-level folder whose headers are ours; an include of any of them
// must be allowed by the including folder's rule.
const std::vector<std::string> kOurFolders = {
    "sdk",         "platform", "model",     "Framework", "cloud",    "session", "app",  "home",
    "multiscreen", "testbed",  "resources", "tests",     "fixtures", "bench",   "fuzz",
};

struct LayerRule {
  std::string folder;
  std::vector<std::string> mayInclude;  // folders whose headers it may include
};

std::vector<LayerRule> layerRules() {
  const std::vector<std::string> sdkCore = {"sdk/src", "sdk/pppp", "sdk/tz", "sdk/device"};
  const std::vector<std::string> cloud = {"Framework", "cloud", "model", "platform"};
  std::vector<std::string> session = cloud;
  session.insert(session.end(), {"session", "sdk"});
  std::vector<std::string> app = session;
  app.push_back("app");
  std::vector<std::string> home = app;
  home.push_back("home");
  std::vector<std::string> multiscreen = home;
  multiscreen.push_back("multiscreen");
  return {
      {"sdk/src", {"sdk/src"}},
      {"sdk/pppp", {"sdk/pppp", "sdk/src"}},
      {"sdk/tz", {"sdk/tz", "sdk/pppp", "sdk/src"}},
      {"sdk/device", sdkCore},
      {"sdk/03_UtilityLib", {"sdk/03_UtilityLib"}},
      {"sdk/media",
       {"sdk/media", "sdk/03_UtilityLib", "sdk/src", "sdk/pppp", "sdk/tz", "sdk/device"}},
      {"platform", {"platform"}},
      {"model", {"model", "platform"}},
      {"Framework", {"Framework", "model", "platform"}},
      {"cloud", cloud},
      {"session", session},
      {"app", app},
      {"home", home},
      {"multiscreen", multiscreen},
  };
}

const LayerRule& ruleOf(const std::vector<LayerRule>& rules, const std::string& folder) {
  for (const auto& rule : rules) {
    if (rule.folder == folder) return rule;
  }
  throw std::logic_error("no rule for " + folder);
}

std::vector<std::string> faultsIn(const fs::path& root, const LayerRule& rule) {
  return fixtures::includesOutside(fixtures::scanIncludes(root / rule.folder), kOurFolders,
                                   rule.mayInclude);
}

TEST(ModelLayering, IncludesNoQtHeader) {
  const auto scan =
      fixtures::scanForQtIncludes(std::filesystem::path(CAMCLIENT_SOURCE_DIR) / "model");
  EXPECT_GT(scan.filesRead, 0u);
  EXPECT_TRUE(scan.offenders.empty()) << ::testing::PrintToString(scan.offenders);
}

TEST(Layering, EachFolderIncludesOnlyItselfAndTheLayersBelow) {
  const fs::path root(CAMCLIENT_SOURCE_DIR);
  for (const auto& rule : layerRules()) {
    SCOPED_TRACE(rule.folder);
    ASSERT_TRUE(fs::is_directory(root / rule.folder));
    const auto scan = fixtures::scanIncludes(root / rule.folder);
    // The application folders fill up one by one; every other one has code.
    const bool applicationFolder =
        rule.folder == "app" || rule.folder == "home" || rule.folder == "multiscreen";
    if (!applicationFolder) {
      EXPECT_GT(scan.filesRead, 0u);
    }
    auto faults = fixtures::includesOutside(scan, kOurFolders, rule.mayInclude);
    // camclient's entry point stands above every layer: it puts the windows
    // of the upper layers together (the main window and the multi-screen view
    // into the application delegate), so it alone may include them.
    std::erase_if(faults, [](const std::string& fault) {
      return fault.find("/app/main.cpp:") != std::string::npos;
    });
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  }
}

TEST(Layering, TheSdkAndThePlatformLayerIncludeNoQtHeader) {
  for (const char* folder : {"sdk", "platform"}) {
    const auto scan = fixtures::scanForQtIncludes(fs::path(CAMCLIENT_SOURCE_DIR) / folder);
    EXPECT_GT(scan.filesRead, 0u) << folder;
    EXPECT_TRUE(scan.offenders.empty()) << ::testing::PrintToString(scan.offenders);
  }
}

// The check itself, on a small tree: it names exactly the includes that run
// back up, whatever their spacing, and lets everything else through.
TEST(Layering, TheCheckNamesEveryIncludeThatRunsBackUp) {
  const fixtures::TempDir tree;
  const auto write = [&](const fs::path& file, const std::string& text) {
    fs::create_directories((tree.path() / file).parent_path());
    std::ofstream(tree.path() / file) << text;
  };
  write("session/View.cpp",
        "#include \"session/View.h\"\n"
        "#include \"cloud/Login.h\"\n"
        "#include \"app/Window.h\"\n"
        "#include <QWidget>\n"
        "#include \"testbed/camera-sim/Sim.h\"\n");
  write("sdk/pppp/Send.cpp",
        "#include \"sdk/src/Log.h\"\n"
        "  #  include \"sdk/device/Heads.h\"\n"
        "#include \"Local.h\"\n"
        "#include \"sdk/pppp/Send.h\"\n");
  write("sdk/src/Log.h", "// #include \"sdk/pppp/Send.h\" is only a comment\n");
  write("model/Base.h", "#include \"sdkextra/Thing.h\"\n#include \"platform/log.h\"\n");

  const auto rules = layerRules();
  const auto prefix = [&](const char* file) { return (tree.path() / file).string() + ":"; };
  EXPECT_EQ(faultsIn(tree.path(), ruleOf(rules, "session")),
            (std::vector<std::string>{
                prefix("session/View.cpp") + "3: #include \"app/Window.h\"",
                prefix("session/View.cpp") + "5: #include \"testbed/camera-sim/Sim.h\""}));
  EXPECT_EQ(faultsIn(tree.path(), ruleOf(rules, "sdk/pppp")),
            (std::vector<std::string>{prefix("sdk/pppp/Send.cpp") +
                                      "2:   #  include \"sdk/device/Heads.h\""}));
  EXPECT_TRUE(faultsIn(tree.path(), ruleOf(rules, "sdk/src")).empty());
  EXPECT_TRUE(faultsIn(tree.path(), ruleOf(rules, "model")).empty());
}

}  // namespace
