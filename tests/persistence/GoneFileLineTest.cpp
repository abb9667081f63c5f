// A module whose file is gone, loaded from a layout, is told of in one log line, the module's own,
// which names the file: the reader adds none of its own.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "core/DorvelGroup.h"
#include "persistence/XMLSerializer.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

// Both types keep the path of their file in parameter 0, so one layout text serves for the two
// passes with just the type changed.
TEST(GoneFileLine, ALoadedModuleWhoseFileIsGoneLogsOneLine) {
    test::ScopedPreferences prefs;
    test::LogCapture log;
    test::TempFolder folder;
    test::layout::Instance instance;
    const std::string gone = folder.file("gone/take.wav");
    const std::string path = folder.file("gone.dorvel");
    for (const char* type : {"com.quorel.AudioFileInput_1", "com.quorel.AudioFileInput_2"}) {
        SCOPED_TRACE(type);
        // The unnamed stream closes at the end of this statement, so the whole layout is on disk
        // when load() reads it. The second pass overwrites the first one's file.
        std::ofstream(path, std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n\t<DorvelGroup id=\"G_top\">\n"
            << "\t\t<Dorvel type=\"" << type << "\" id=\"S_player\" displayName=\"Player\">\n"
            << "\t\t\t<Parameter id=\"0\">" << gone << "</Parameter>\n\t\t</Dorvel>\n"
            << "\t</DorvelGroup>\n</BoardLayout>\n";
        // The capture still holds the first pass's lines, so the second pass counts from where
        // those end. From index 0 it would find the line of AudioFileInput_1 as well and give 2.
        const size_t before = log.texts("E:").size();
        std::unique_ptr<DorvelGroup> loaded(XMLSerializer().load(path, &instance, nullptr));
        ASSERT_NE(loaded, nullptr);
        const auto texts = log.texts("E:");
        size_t naming = 0;
        // A line counts when it holds the full path, whatever its wording, so a reader that told
        // of the file too would raise the count.
        for (size_t k = before; k < texts.size(); ++k)
            if (texts[k].find(gone) != std::string::npos) ++naming;
        EXPECT_EQ(naming, 1u) << ::testing::PrintToString(texts);
        ASSERT_NE(loaded->findDorvel("S_player"), nullptr);
        EXPECT_EQ(loaded->findDorvel("S_player")->getParameter(0)->getStringValue(), gone) << "the path is kept";
    }
}

}  // namespace
}  // namespace quorel
