// Lines longer than the receive buffer: the warning box comes once for each
// such line, the line is dropped, and the lines after it are read again.
#include <gtest/gtest.h>

#include <platform/test/user.h>

#include <atomic>
#include <chrono>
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
    // Feeds `bytes` in chunks on a thread of its own, as the receive thread
    // does, dismisses every box it raises and answers the boxes seen.
    std::vector<platform::test::MessageBoxInfo> Feed(const std::string& bytes, size_t chunk) {
        std::atomic<bool> done{false};
        std::thread receiver([&] {
            for (size_t at = 0; at < bytes.size(); at += chunk) {
                std::string piece = bytes.substr(at, chunk);
                EXPECT_EQ(driver.Write(piece.data(), long(piece.size())), long(piece.size()));
            }
            done = true;
        });
        std::vector<platform::test::MessageBoxInfo> seen;
        while (!done) {
            for (const platform::test::MessageBoxInfo& box : platform::test::MessageBoxes()) {
                seen.push_back(box);
                platform::test::DismissMessageBox(box.id);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        receiver.join();
        return seen;
    }

    EventRecorder recorder;
    NokiaProbe driver{&recorder};
};

TEST_F(OverflowTest, OverlongLineWarnsOnceThenTheLinkRecovers) {
    for (size_t chunk : {size_t(1), size_t(2), size_t(5), size_t(4096)}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        recorder.Clear();
        std::string bytes = std::string(3000, 'x') + "\r\n+CSQ: 18,99\r\n" +
                            std::string(1500, 'y') + "\n\nOK\r\n+CBC: 0,70\r\n";
        driver.SetExpected(MOX_PHONE_MODEL);
        std::vector<platform::test::MessageBoxInfo> boxes = Feed(bytes, chunk);
        ASSERT_EQ(boxes.size(), 2u) << "one box for each overlong line";
        for (const platform::test::MessageBoxInfo& box : boxes) {
            EXPECT_EQ(box.caption, u"Errore GRAVISSIMO");
            EXPECT_EQ(box.text, kOverflowText);
        }
        // Nothing of the overlong lines is read as a reply.
        EXPECT_EQ(recorder.Trace(), (std::vector<std::string>{"7:90", "8:0", "9:70"}));
        EXPECT_EQ(driver.Expected(), 0);
        EXPECT_EQ(driver.RxLength(), 0);
    }
}

TEST_F(OverflowTest, LineThatFitsTheBufferIsRead) {
    std::string line(1023, 'm');
    driver.SetExpected(MOX_PHONE_MODEL);
    EXPECT_TRUE(Feed(line, 2).empty());
    EXPECT_EQ(driver.RxLength(), 1023);
    EXPECT_TRUE(Feed("\r\n", 2).empty()) << "the terminator still fits";
    EXPECT_EQ(recorder.Trace(), std::vector<std::string>{"12345:" + std::string(50, 'm')});
}

TEST_F(OverflowTest, FullBufferWarnsAtTheNextChunk) {
    EXPECT_TRUE(Feed(std::string(1024, 'z'), 2).empty());
    EXPECT_EQ(driver.RxLength(), 1024);
    EXPECT_EQ(Feed("zz", 2).size(), 1u);
    EXPECT_EQ(driver.RxLength(), 0);
    EXPECT_TRUE(Feed(std::string(5000, 'z'), 2).empty()) << "the same line, still dropped";
    EXPECT_TRUE(Feed("\r\n+CSQ: 3,0\r\n", 2).empty());
    EXPECT_EQ(recorder.Trace(), std::vector<std::string>{"7:15"});
}

TEST_F(OverflowTest, LargeChunksOfShortLinesNeverWarn) {
    std::string bytes;
    while (bytes.size() < 20000)
        bytes += "+CSQ: 18,99\r\n\r\nOK\r\n";
    EXPECT_TRUE(Feed(bytes, 4096).empty());
    EXPECT_EQ(recorder.Codes().size(), 20000 / 19 + 1);
}

TEST_F(OverflowTest, NulBytesAreNotKept) {
    EXPECT_TRUE(Feed(std::string(5000, '\0'), 2).empty());
    EXPECT_EQ(driver.RxLength(), 0);
    EXPECT_TRUE(Feed(std::string("+CSQ: 1\0\0"
                                 "8,99\r\n",
                                 15),
                     3)
                    .empty());
    EXPECT_EQ(recorder.Trace(), std::vector<std::string>{"7:90"});
}

} // namespace
