#include "plugin/AudioFileLibraries.h"

#include <gtest/gtest.h>

#include "base/MessageBox.h"
#include "platform/sndfile/SndfileLibrary.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

// Each test starts with no audio-file library bound and leaves none behind.
class AudioFileLibrariesTest : public testing::Test {
protected:
    void SetUp() override { QRAF::Factory::destroy(); }
    void TearDown() override {
        QRAF::Factory::destroy();
        SndfileLibrary::setLibraryNameForTesting("");
        setMessagePresenter(nullptr);
    }
};

TEST_F(AudioFileLibrariesTest, WithoutQRAFLibsndfileAloneCarriesTheStartUp) {
    test::LogCapture capture;
    ASSERT_TRUE(loadAudioFileLibraries(""));
    ASSERT_NE(QRAF::Factory::existingInstance(), nullptr);
    EXPECT_FALSE(QRAF::Factory::existingInstance()->qrafLoaded);
    EXPECT_TRUE(QRAF::Factory::existingInstance()->sndfileAvailable);
    EXPECT_NE(SndfileLibrary::entryPoints().command, nullptr);
    EXPECT_TRUE(capture.texts("E:").empty());
    EXPECT_EQ(capture.texts("I:").at(1), "bundleURL failed for QRAF mainBundle");
    EXPECT_EQ(capture.texts().front(), std::string(79, '-'));

    QRAF::Factory::destroy();  // takes the libsndfile binding with it
    EXPECT_EQ(Sndfile::existingInstance(), nullptr);
    EXPECT_FALSE(SndfileLibrary::isLoaded());
}

TEST_F(AudioFileLibrariesTest, NeitherLibraryToldOnceAndFailsAgainOnTheNextTry) {
    SndfileLibrary::setLibraryNameForTesting("libsndfile-not-installed.so.1");
    std::vector<std::pair<std::string, int>> shown;
    setMessagePresenter([&](const std::string& text, int level) {
        shown.emplace_back(text, level);
        return 0;
    });
    test::LogCapture capture;
    EXPECT_FALSE(loadAudioFileLibraries(""));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (std::pair<std::string, int>{"QRAF nor libsndfile found!, Please Reinstall Dorvel!", 1}));
    auto errors = capture.texts("E:");
    // QRAF's absence is a note even here: what fails the start-up is libsndfile's.
    ASSERT_GE(errors.size(), 1u);
    EXPECT_EQ(errors[0], "CFBundleCreate failed for libsndfile");

    // Asking again while the library is still missing must not report success.
    EXPECT_FALSE(loadAudioFileLibraries(""));
    EXPECT_FALSE(Sndfile::instance()->attach());

    // Once libsndfile can be found again, the next try binds it: no failed attempt is kept.
    SndfileLibrary::setLibraryNameForTesting("");
    EXPECT_TRUE(loadAudioFileLibraries(""));
    EXPECT_TRUE(QRAF::Factory::existingInstance()->sndfileAvailable);
    EXPECT_TRUE(SndfileLibrary::isLoaded());
}

TEST(QRAFLog, LevelZeroIsInformationThreeIsErrorOthersAreDropped) {
    test::LogCapture capture;
    QRAF::logCallback("hello", 0);
    QRAF::logCallback("bad", 3);
    QRAF::logCallback("chatter", 1);
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"QRAF:hello", "QRAF:bad"}));
    EXPECT_EQ(capture.texts("E:"), std::vector<std::string>{"QRAF:bad"});
}

TEST(MessageBox, WithoutAGUIOtherLevelsStillReachTheLog) {
    test::LogCapture capture;
    setMessagePresenter(nullptr);
    showMessage("for your information", MessageInformation);
    showMessage("failed", MessageError);
    EXPECT_EQ(capture.texts("I:"), std::vector<std::string>{"Message not shown (no GUI): for your information"});
    EXPECT_EQ(capture.texts("E:"), std::vector<std::string>{"failed"});
}

}  // namespace
}  // namespace quorel
