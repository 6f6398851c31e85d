// Text files and chat lines drawn at random: long lines, NULs, tabs, runs
// of spaces, carriage returns and high bytes. Every line of a file comes
// back whole and in order, wrapped rows stay within the widget, and chat
// rows give back the message. The draws come from a fixed seed, so a
// failure repeats.

#include <GL/gl.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "KbxRef.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "TestSupport.h"
#include "windows/VskChatWindow.h"
#include "VskDataDir.h"
#include "windows/VskHelpWindow.h"
#include "widgets/VskStyle.h"
#include "controls/VskTextWidget.h"

namespace {

// A line of random length and bytes, weighted to the separators.
std::string drawLine(std::mt19937& rng, bool allow_nul) {
    std::uniform_int_distribution<int> len_kind(0, 9);
    int const k = len_kind(rng);
    size_t const len = k == 0 ? 0 : k == 1 ? std::uniform_int_distribution<size_t>(1000, 5000)(rng)
                                           : std::uniform_int_distribution<size_t>(1, 80)(rng);
    std::string out;
    std::uniform_int_distribution<int> kind(0, 9), byte(1, 255);
    for (size_t i = 0; i < len; ++i) {
        switch (kind(rng)) {
        case 0: out += ' '; break;
        case 1: out += '\t'; break;
        case 2: out += allow_nul ? '\0' : 'W'; break;
        case 3: out += static_cast<char>(byte(rng)); break;
        default: out += static_cast<char>('a' + byte(rng) % 26); break;
        }
    }
    std::erase(out, '\n');
    return out;
}

class VskTextFileFuzzTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        Vsk::data_dir = VT_TEST_DATA_DIR;
        ASSERT_TRUE(VskStyle::init(12));
    }
    void TearDown() override {
        VskStyle::cleanup();
        NyxFontManager::cleanup();
        Vsk::data_dir.clear();
        vttest::GLContextTest::TearDown();
    }
    NyxContext context_;
    vttest::TempDir dir_;
};

TEST_F(VskTextFileFuzzTest, EveryLineComesBackWholeAndInOrder) {
    std::mt19937 rng(vttest::fuzzSeed(57001));
    int const rounds = vttest::fuzzRounds(30);
    for (int r = 0; r < rounds; ++r) {
        std::vector<std::string> lines(std::uniform_int_distribution<size_t>(0, 40)(rng));
        std::string content;
        for (auto& l : lines) {
            l = drawLine(rng, true);
            while (!l.empty() && l.back() == '\r') l.pop_back();
            content += l + (std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? "\r\n" : "\n");
        }
        std::string const path = dir_.file("text.txt");
        std::ofstream(path, std::ios::binary) << content;

        KbxRef<VskTextWidget> whole = new VskTextWidget(nullptr, 100, 100, 200, 100, VskTextWidget::FitWidth);
        whole->max_lines_ = 1000;
        ASSERT_TRUE(whole->loadTextFile(path.c_str()));
        std::vector<std::string> back;
        for (auto it = whole->items_.rbegin(); it != whole->items_.rend(); ++it) back.push_back((*it)->text_);
        // The line ends inside the file; a NUL ends a line's text.
        std::vector<std::string> expected;
        for (auto const& l : lines) expected.push_back(l.substr(0, l.find('\0')));
        ASSERT_EQ(back, expected) << "round " << r;

        KbxRef<VskHelpWindow> help = new VskHelpWindow(200, 200, 400, 300);
        ASSERT_TRUE(help->loadFile(path.c_str()));
        VskTextWidget const& w = *help->text_widget_;
        float const room = 400 - 10 - 24;
        float prev_y = -1;
        for (auto const& item : w.items_) {
            ASSERT_GE(item->y_, prev_y) << "round " << r;
            prev_y = item->y_;
            // A row over the room holds one word alone.
            if (float(item->column_ * 75) + item->width_ > room) {
                std::string const t = item->text_.substr(0, item->text_.size() - 1);
                EXPECT_EQ(t.find(' '), std::string::npos) << "round " << r;
            }
        }
        if (!w.items_.empty()) {
            EXPECT_FLOAT_EQ(w.scrollOffset(), w.slider_->max_val_);
        }
    }
}

TEST_F(VskTextFileFuzzTest, ChatRowsGiveBackTheMessage) {
    std::mt19937 rng(vttest::fuzzSeed(57002));
    int const rounds = vttest::fuzzRounds(100);
    for (int r = 0; r < rounds; ++r) {
        KbxRef<VskChatWindow> chat = new VskChatWindow(nullptr, 200, 100, 400, 150, nullptr, VskWindow::CLOSE_BUTTON);
        std::string const sender = drawLine(rng, false), text = drawLine(rng, false);
        chat->addMessageAt(std::uniform_int_distribution<std::uint32_t>(0, 86399999)(rng), sender.c_str(), text.c_str(),
                           NyxColor4f(1, 1, 1, 1));
        auto const& items = chat->history_->items_;
        ASSERT_LE(items.size(), 100u);
        std::string joined;
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            auto* line = dynamic_cast<VskChatMessageLine*>(it->get());
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->sender_, sender);
            EXPECT_EQ(line->time_stamp_.size(), 8u);
            joined += line->text_;
        }
        // Beyond 100 rows the oldest are gone.
        if (items.size() < 100) {
            EXPECT_EQ(joined, text + " ") << "round " << r;
        }
    }
}

}  // namespace
