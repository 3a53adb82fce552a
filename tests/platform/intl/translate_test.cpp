// The translation call: the source texts by default, a catalogue's texts
// once a language is chosen, the same answer for every caller and thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/intl.h"
#include "platform/test/intl.h"

namespace {

const std::string kCatalogues = std::string(VANTOR_APP_DIR) + "/locale";

class Translation : public testing::Test {
protected:
    void TearDown() override { platform::test::UseLanguage("", kCatalogues); }
};

TEST_F(Translation, SourceTextsStandUntilALanguageIsChosen) {
    platform::test::UseLanguage("", kCatalogues);
    EXPECT_EQ(std::u16string(TranslateTextW(u"Rispondi")), u"Rispondi");
    EXPECT_EQ(std::u16string(TranslateTextW(u"lunedì")), u"lunedì");
}

TEST_F(Translation, EnglishComesFromItsCatalogue) {
    platform::test::UseLanguage("en", kCatalogues);
    struct {
        const char16_t* source;
        const char16_t* english;
    } cases[] = {{u"Rispondi", u"Answer"},
                 {u"Rifiuta", u"Reject"},
                 {u"Visualizza", u"Show"},
                 {u"Il telefono sta squillando!", u"The phone is ringing!"},
                 {u"%d Contatti inportati", u"%d contacts imported"},
                 {u"mercoledì", u"Wednesday"},
                 {u"un testo senza traduzione", u"un testo senza traduzione"}};
    for (const auto& c : cases)
        EXPECT_EQ(std::u16string(TranslateTextW(c.source)), c.english);
    EXPECT_EQ(TranslateTextW(nullptr), nullptr);
    EXPECT_EQ(std::u16string(TranslateTextW(u"")), u"");
}

TEST_F(Translation, ALanguageWithoutACatalogueKeepsTheSource) {
    platform::test::UseLanguage("de", kCatalogues);
    EXPECT_EQ(std::u16string(TranslateTextW(u"Rispondi")), u"Rispondi");
}

// A text from a buffer the caller reuses: the answer outlives the buffer.
TEST_F(Translation, TheAnswerIsKeptAndSharedAcrossThreads) {
    platform::test::UseLanguage("en", kCatalogues);
    std::u16string buffer = u"Rifiuta";
    LPCWSTR first = TranslateTextW(buffer.c_str());
    buffer = u"xxxxxxx";
    EXPECT_EQ(std::u16string(first), u"Reject");
    std::vector<std::thread> threads;
    std::vector<LPCWSTR> answers(8);
    for (size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&answers, i] { answers[i] = TranslateTextW(u"Rifiuta"); });
    for (auto& thread : threads)
        thread.join();
    for (LPCWSTR answer : answers)
        EXPECT_EQ(answer, first);
}

} // namespace
