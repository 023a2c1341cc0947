// The Data View's services: number and name texts, the error box, the undo
// records that rebuild the window, shared images, the module's pictures and
// the Data View's texts.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "common/PluginCommon.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/DataViewUtilities.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/Hold.h"
#include "host/ui/Gdi.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {
namespace {

using DataViewServices = DataViewTest;

// Checks helpers of the Data View that stand apart from its items: texts, the error box, redraw
// records in the undo hold, and the plugin module's bitmaps and strings. The tests lean on state
// that outlives a call, namely the name generator, which can be scripted with draws, the steps in
// theHold, the recorded message boxes and the count of live GDI objects. EditStep makes one
// undoable step, which is then played while the operator's window is open, closed, reopened or
// left without its operator. Pictures and strings are compared with tables written out here, so a
// changed resource needs its row changed as well.
TEST_F(DataViewServices, TwoDigitNumbersHaveALeadingZeroBelowTen) {
    const std::pair<int, const char*> rows[] = {{0, "00"}, {7, "07"}, {9, "09"}, {10, "10"}, {12, "12"}, {104, "104"}};
    for (auto [n, text] : rows) EXPECT_STREQ(FormatTwoDigitNumber(n).data(), text) << n;
}

TEST_F(DataViewServices, RandomNamesAreAnUnderscoreTwoLettersAToYAndTwoDigits) {
    std::set<char> letters, digits;
    const std::regex form("_[A-Y]{2}[0-9]{2}");
    // A thousand names give 2000 letters and 2000 digits. A given letter of the 25 is then missing
    // with a chance of (24/25)^2000, which is practically nil, so the two set sizes below are
    // steady although the names are random.
    for (int i = 0; i < 1000; ++i) {
        std::string name = MakeRandomName().data();
        ASSERT_TRUE(std::regex_match(name, form)) << name;
        letters.insert(name[1]);
        letters.insert(name[2]);
        digits.insert(name[3]);
        digits.insert(name[4]);
    }
    EXPECT_EQ(letters.size(), 25u) << "every letter A to Y turns up, Z never";
    EXPECT_EQ(digits.size(), 10u);

    // Each part takes one draw: the whole part of 25 (or 10) times the fraction.
    GetDataViewState().nameGenerator.Script({RandGenerator::RawForRand01(0.0), RandGenerator::RawForRand01(0.9999),
                                             RandGenerator::RawForRand01(0.0), RandGenerator::RawForRand01(0.9999)});
    // The draws are used in the order of the name. 0.0 gives 0, so A and 0; 0.9999 gives 24.9975
    // of 25, cut to 24 for Y, and 9.999 of 10, cut to 9.
    EXPECT_STREQ(MakeRandomName().data(), "_AY09");
    GetDataViewState().nameGenerator.Script({RandGenerator::RawForRand01(0.04), RandGenerator::RawForRand01(0.041),
                                             RandGenerator::RawForRand01(0.5), RandGenerator::RawForRand01(0.31)});
    // 0.04 and 0.041 lie on the two sides of the step from A to B: 25 times 0.041 is 1.025, so B,
    // while the raw value for 0.04 keeps its product under 1 and still gives A. 0.5 and 0.31 give
    // 5 and 3.1, so 53.
    EXPECT_STREQ(MakeRandomName().data(), "_AB53");
}

TEST_F(DataViewServices, ErrorMessagesShowTheTextWithTheErrorIcon) {
    ShowErrorMessage(IDS_DV_CANNOT_CREATE_OBJECT);
    ShowErrorMessage(999999);
    ASSERT_EQ(Recorded().messageBoxes.size(), 2u);
    EXPECT_EQ(Recorded().messageBoxes[0].text, "Can not create object");
    // The mask keeps the icon bits of the style, so the choice of buttons does not matter here.
    EXPECT_EQ(Recorded().messageBoxes[0].style & 0xF0u, MB_ICONERROR);
    EXPECT_EQ(Recorded().messageBoxes[1].text, "") << "a missing text shows an empty box";
}

// One edit step bracketed by the operator's two redraw records.
void EditStep(PFDataOperator* op) {
    // The undo record goes in before the change and the redo record after it. Undo plays the step
    // backwards and redo forwards, so in both directions the record that rebuilds comes after the
    // change; swapped, the window would be rebuilt from the state being left.
    theHold.Begin();
    op->HoldRedrawOnUndo();
    op->SetPDViewScroll(op->GetPDViewScrollX() + 5, 0);
    op->HoldRedrawOnRedo();
    theHold.Accept("edit");
}

TEST_F(DataViewServices, RedrawRecordsRebuildTheOperatorsOpenWindowInTheirDirection) {
    OperatorPtr op = MakeDataOperator();
    auto window = std::make_unique<MapWindow>(op.get());
    auto* map = static_cast<CountingDataMap*>(window->map());
    EditStep(op.get());
    ASSERT_TRUE(theHold.Undo());
    // The step holds two redraw records; had both reacted, the count would be 2.
    EXPECT_EQ(map->rebuilds, 1) << "undo plays the first record only";
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(map->rebuilds, 2) << "redo plays the second record only";

    // The editor closes: undo finds no window and does nothing.
    window->Close();
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(FindDataMap(op.get()), nullptr);

    // A window opened again is the one rebuilt.
    window = std::make_unique<MapWindow>(op.get());
    auto* reopened = static_cast<CountingDataMap*>(window->map());
    // The step was made while the first window was open, so the record must look the window up
    // when it is played and not keep a pointer to it.
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(reopened->rebuilds, 1);
    window.reset();
}

TEST_F(DataViewServices, RedrawRecordsOfADeletedOperatorDoNothing) {
    OperatorPtr op = MakeDataOperator();
    auto window = std::make_unique<MapWindow>(op.get());
    auto* map = static_cast<CountingDataMap*>(window->map());
    EditStep(op.get());
    // The window outlives its operator here; only the record could reach it.
    ICVNDataOperator* key = op.get();
    op.reset();
    // The map is still registered under the old address. Zero rebuilds below are therefore owed to
    // the record noticing the deletion, not to a window that cannot be found.
    EXPECT_EQ(FindDataMap(key), map);
    theHold.Undo();
    EXPECT_EQ(map->rebuilds, 0);
    window.reset();
}

TEST_F(DataViewServices, SharedImagesAreLoadedOncePerModuleIdAndSizeAndOutliveDeleteObject) {
    HINSTANCE module = CorvaneShared::PluginModuleHandle();
    int before = ui::LiveGdiObjectCount();
    auto first = static_cast<HBITMAP>(LoadImage(module, MAKEINTRESOURCE(404), IMAGE_BITMAP, 10, 10, LR_SHARED));
    ASSERT_NE(first, nullptr);
    auto again = static_cast<HBITMAP>(LoadImage(module, MAKEINTRESOURCE(404), IMAGE_BITMAP, 10, 10, LR_SHARED));
    EXPECT_EQ(again, first);
    EXPECT_EQ(ui::LiveGdiObjectCount(), before + 1);
    // The refusal matters to others holding the same handle: one user's DeleteObject must not take
    // the shared bitmap away from them.
    EXPECT_FALSE(DeleteObject(first));
    BITMAP info{};
    // GetObject returns the number of bytes it wrote and 0 for a dead handle, so the full size
    // shows that the bitmap is alive.
    EXPECT_EQ(GetObject(first, sizeof info, &info), int(sizeof info)) << "the shared image stays usable";
    EXPECT_EQ(info.bmWidth, 10);
    auto other = static_cast<HBITMAP>(LoadImage(module, MAKEINTRESOURCE(405), IMAGE_BITMAP, 10, 10, LR_SHARED));
    EXPECT_NE(other, first);
    // Same number and size but without LR_SHARED: the caller gets a bitmap of its own and has to
    // delete it.
    auto unshared = static_cast<HBITMAP>(LoadImage(module, MAKEINTRESOURCE(404), IMAGE_BITMAP, 10, 10, 0));
    EXPECT_NE(unshared, first);
    EXPECT_TRUE(DeleteObject(unshared));
    EXPECT_EQ(ui::LiveGdiObjectCount(), before + 2);
}

TEST_F(DataViewServices, TheModulesPicturesHaveTheirSizes) {
    HINSTANCE module = CorvaneShared::PluginModuleHandle();
    const std::map<int, std::pair<int, int>> sizes = {
        {404, {10, 10}}, {405, {10, 10}}, {415, {10, 10}}, {416, {10, 10}}, {454, {28, 26}}, {455, {28, 26}},
        {456, {28, 26}}, {478, {16, 12}}, {480, {16, 12}}, {481, {16, 12}}, {482, {16, 12}},
    };
    for (auto [id, size] : sizes) {
        HBITMAP b = LoadBitmap(module, MAKEINTRESOURCE(id));
        ASSERT_NE(b, nullptr) << id;
        BITMAP info{};
        GetObject(b, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, size.first) << id;
        EXPECT_EQ(info.bmHeight, size.second) << id;
        DeleteObject(b);
    }
    // The open/close marks: dark triangle lower right, light grey upper left.
    OffscreenDC dc(10, 10);
    HBITMAP mark = LoadBitmap(module, MAKEINTRESOURCE(404));
    CDC source;
    // A new memory DC holds a 1 by 1 bitmap, so the mark has to be selected before its pixels can
    // be read.
    source.CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source.m_hDC, mark);
    EXPECT_EQ(GetPixel(source.m_hDC, 0, 0), RGB(192, 192, 192));
    EXPECT_EQ(GetPixel(source.m_hDC, 9, 9), RGB(80, 80, 80));
    // A bitmap must not be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(source.m_hDC, old);
    DeleteObject(mark);
}

TEST_F(DataViewServices, EveryDataViewTextLoadsAndNoNumberHasTwoTexts) {
    // Some numbers stand here twice, such as 121 and 381, and a repeat must carry the same text as
    // the first row. Blanks count too: 2093 starts and ends with one.
    const std::vector<std::pair<int, std::string>> texts = {
        {121, "New"},
        {122, "Copy"},
        {124, "Delete"},
        {125, "Rename"},
        {379, "No Name"},
        {381, "Flip"},
        {382, "Make Unique"},
        {383, "Attach"},
        {384, "Detach"},
        {385, "Comments..."},
        {386, "Dynamic Name"},
        {387, "Show Data"},
        {388, "Group"},
        {389, "Open"},
        {390, "Close"},
        {391, "Ungroup"},
        {392, "Tighten"},
        {393, "Transparent"},
        {400, "Expose..."},
        {2000, "Select Sub-Operator"},
        {2001, "Deselect Sub-Operator"},
        {2002, "Move Sub-Operator"},
        {2003, "Resize Sub-Operator"},
        {2004, "Input Move"},
        {2005, "Filter Move"},
        {2006, "Output  Move"},
        {2007, "Rollout Sub-Operator"},
        {2008, "Rollup Sub-Operator"},
        {2009, "Activate Sub-Operator"},
        {2010, "Dectivate Sub-Operator"},
        {2011, "Wire Sub-Operators"},
        {2012, "Delete Wire"},
        {2013, "Create Converter"},
        {2016, "Delete"},
        {2019, "Move Block"},
        {2020, "Resize Block"},
        {2021, "Create Block"},
        {2022, "Flip"},
        {2025, "Box Selection"},
        {2026, "Box Deselection"},
        {2027, "Move Group"},
        {2029, "Color Change"},
        {2030, "Open Group"},
        {2031, "Close Group"},
        {2033, "Resize Group"},
        {2034, "Deselect Group"},
        {2035, "Select Group"},
        {2015, "Create Sub-Opereator"},
        {2028, "Group"},
        {2044, "Detach items"},
        {2046, "Delete Group"},
        {2048, "Make Unique"},
        {2036, "Box Deselect"},
        {2039, "Opaque Group"},
        {2040, "Transparent Group"},
        {2041, "Detach"},
        {2045, "Ungroup"},
        {2057, "Attach"},
        {2090, "input of"},
        {2091, "output of"},
        {2092, "filter of"},
        {2093, " wire from "},
        {2094, " to "},
        {2100, "Move"},
        {2101, "Resize"},
        {2102, "Extract Sub-Operator"},
        {2103, "Extract Sub-Operators"},
        {10007, "Can not create object"},
        {10008, "Can not create node"},
        {10009, "Can not create wire or converter"},
        {10010, "Can not create block"},
        {10012, "Can not join groups"},
        {10011, "Can not draw transparent bitmap"},
        {10017, "Ole Register Drop Target Failed"},
        {10018, "DataMap creation failed"},
        {10020, "Sub-operator drag format registration failed"},
        // The frame's menus, toolbar and undo steps.
        {121, "New"},
        {122, "Copy"},
        {123, "Paste"},
        {124, "Delete"},
        {125, "Rename"},
        {126, "Select Tool"},
        {127, "Select All"},
        {128, "Select None"},
        {129, "Pan Tool"},
        {134, "Parameters"},
        {135, "Depot"},
        {136, "Description"},
        {138, "Edit"},
        {139, "Select"},
        {140, "Display"},
        {141, "Options"},
        {143, "Pan"},
        {207, "Open Data View"},
        {208, "Close Data View"},
        {267, "Corvane"},
        {276, "Select"},
        {374, "Output Order"},
        {375, "Navigation"},
        {376, "Output Order"},
        {377, "Navigation"},
        {378, "Description"},
        {381, "Flip"},
        {382, "Make Unique"},
        {383, "Attach"},
        {384, "Detach"},
        {388, "Group"},
        {389, "Open"},
        {390, "Close"},
        {391, "Ungroup"},
        {394, "Use Dynamic Names For New "},
        {395, "Convert All To Dynamic Names "},
        {396, "Convert All To Custom Names "},
        {397, "Save Preferences"},
        {399, "Cannot save preferences."},
        {401, "Do you want to save current layout \nand options as default configuration?"},
        {402, "Paste Instanced"},
        {404, "Select Outputs"},
        {438, "Auto Update On Data View Close"},
        {2053, "Convert All To Dynamic Names "},
        {2054, "Convert All To Custom Names "},
        {392, "Tighten"},
        {393, "Transparent"},
    };
    std::map<int, std::string> seen;
    for (const auto& [id, text] : texts) {
        // On a repeated number emplace adds nothing and the iterator points at the earlier text,
        // so a second row for 121 passes only if it reads New again.
        auto [it, added] = seen.emplace(id, text);
        EXPECT_TRUE(added || it->second == text) << "string " << id << " has two texts";
        const char* loaded = GetString(id);
        // Stops here on a missing string, because building a std::string from a null pointer is
        // undefined.
        ASSERT_NE(loaded, nullptr) << id;
        EXPECT_EQ(std::string(loaded), text) << id;
    }
}

}  // namespace
}  // namespace dataview_test
