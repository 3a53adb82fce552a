// Lines longer than the receive buffer: the warning box comes once and waits
// for the user on a thread of its own, the line is dropped, and the lines
// after it are read at once, while the box still shows.
#include <gtest/gtest.h>

#include <platform/kernel.h>
#include <platform/test/user.h>

#include <string>
#include <thread>
#include <vector>

#include "event_recorder.h"
#include "nokia_probe.h"

namespace {

const std::u16string kOverflowText =
    u"Avvertire il fornitore del prodotto software: la periferica ha superato il buffer";

class OverflowTest : public testing::Test {
protected:
    void TearDown() override { DismissAll(); }

    // Feeds `bytes` in chunks on a thread of its own, as the receive thread
    // does. No box is dismissed meanwhile: the feed must not wait for one.
    void Feed(const std::string& bytes, size_t chunk) {
        std::thread receiver([&] {
            for (size_t at = 0; at < bytes.size(); at += chunk) {
                std::string piece = bytes.substr(at, chunk);
                EXPECT_EQ(driver.Write(piece.data(), long(piece.size())), long(piece.size()));
            }
        });
        receiver.join();
    }
    // The boxes that show once the feed is done; `expectOne` waits for the
    // warning's thread to put it up.
    std::vector<platform::test::MessageBoxInfo> Showing(bool expectOne) {
        if (expectOne) {
            EXPECT_TRUE(platform::test::WaitForMessageBox(5000));
        }
        return platform::test::MessageBoxes();
    }
    // Dismisses every box, then waits for the warning's thread to clear its
    // mark once its box has gone.
    void DismissAll() {
        for (const platform::test::MessageBoxInfo& box : platform::test::MessageBoxes())
            platform::test::DismissMessageBox(box.id);
        for (int i = 0; i < 500 && driver.BoxShowing(); ++i)
            Sleep(10);
    }

    EventRecorder recorder;
    NokiaProbe driver{&recorder};
};

TEST_F(OverflowTest, OverlongLineWarnsOnceAndTheLinesAfterItAreReadAtOnce) {
    for (size_t chunk : {size_t(1), size_t(2), size_t(5), size_t(4096)}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        recorder.Clear();
        std::string bytes = std::string(3000, 'x') + "\r\n+CSQ: 18,99\r\n" +
                            std::string(1500, 'y') + "\n\nOK\r\n+CBC: 0,70\r\n";
        driver.SetExpected(MOX_PHONE_MODEL);
        Feed(bytes, chunk);
        // Nothing of the overlong lines is read as a reply.
        EXPECT_EQ(recorder.Trace(), (std::vector<std::string>{"7:90", "8:0", "9:70"}));
        EXPECT_EQ(driver.Expected(), 0);
        EXPECT_EQ(driver.RxLength(), 0);
        std::vector<platform::test::MessageBoxInfo> boxes = Showing(true);
        ASSERT_EQ(boxes.size(), 1u) << "a second overlong line adds no second box";
        EXPECT_EQ(boxes[0].caption, u"Errore GRAVISSIMO");
        EXPECT_EQ(boxes[0].text, kOverflowText);
        EXPECT_NE(boxes[0].thread, GetCurrentThreadId());
        DismissAll();
    }
}

TEST_F(OverflowTest, AnotherOverlongLineAfterTheBoxWasDismissedWarnsAgain) {
    Feed(std::string(2000, 'x') + "\r\n", 7);
    ASSERT_EQ(Showing(true).size(), 1u);
    DismissAll();
    Feed(std::string(2000, 'x') + "\r\n+CSQ: 3,0\r\n", 7);
    EXPECT_EQ(Showing(true).size(), 1u);
    EXPECT_EQ(recorder.Trace(), std::vector<std::string>{"7:15"});
}

TEST_F(OverflowTest, LineThatFitsTheBufferIsRead) {
    std::string line(1023, 'm');
    driver.SetExpected(MOX_PHONE_MODEL);
    Feed(line, 2);
    EXPECT_EQ(driver.RxLength(), 1023);
    Feed("\r\n", 2);
    EXPECT_EQ(recorder.Trace(), std::vector<std::string>{"12345:" + std::string(50, 'm')});
    EXPECT_TRUE(Showing(false).empty()) << "the terminator still fits";
}

TEST_F(OverflowTest, FullBufferWarnsAtTheNextChunk) {
    Feed(std::string(1024, 'z'), 2);
    EXPECT_EQ(driver.RxLength(), 1024);
    EXPECT_TRUE(Showing(false).empty());
    Feed("zz", 2);
    EXPECT_EQ(driver.RxLength(), 0);
    EXPECT_EQ(Showing(true).size(), 1u);
    DismissAll();
    Feed(std::string(5000, 'z'), 2);
    Feed("\r\n+CSQ: 3,0\r\n", 2);
    EXPECT_EQ(recorder.Trace(), std::vector<std::string>{"7:15"});
    EXPECT_TRUE(Showing(false).empty()) << "the same line, still dropped";
}

TEST_F(OverflowTest, LargeChunksOfShortLinesNeverWarn) {
    std::string bytes;
    while (bytes.size() < 20000)
        bytes += "+CSQ: 18,99\r\n\r\nOK\r\n";
    Feed(bytes, 4096);
    EXPECT_EQ(recorder.Codes().size(), 20000 / 19 + 1);
    EXPECT_TRUE(Showing(false).empty());
}

TEST_F(OverflowTest, NulBytesAreNotKept) {
    Feed(std::string(5000, '\0'), 2);
    EXPECT_EQ(driver.RxLength(), 0);
    Feed(std::string("+CSQ: 1\0\0"
                     "8,99\r\n",
                     15),
         3);
    EXPECT_EQ(recorder.Trace(), std::vector<std::string>{"7:90"});
    EXPECT_TRUE(Showing(false).empty());
}

} // namespace
