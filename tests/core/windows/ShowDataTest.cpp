// The Show Data window: the text built from an item's stores for every type,
// for several containers, under filters and at the row limit; the "no data"
// message; the window itself on the headless backend, following the time,
// frozen by its check box, closing and leaving the item's tables consistent.
// A screenshot goes to the build folder (core-show-data.png).
#include <string>

#include "../CoreTestSupport.h"
#include "core/CVNCoreModule.h"
#include "core/CVNCoreResources.h"
#include "host/scene/Interface.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "tests/support/TestFolder.h"

namespace {

// The separator lines of the text: dashes under a particle count, the longer row for quaternions,
// and equals signs before each group when there are several containers.
const std::string kDashes(58, '-'), kEquals(29, '='), kDashesQuat(103, '-');

// Stands for a sub-operator without output, which ShowData must answer with a message instead of a
// window.
class NoOutputSubOp : public TestSubOp {
public:
    using TestSubOp::TestSubOp;
    bool HasOutput() override { return false; }
};

class ShowData : public ::testing::Test {
protected:
    void SetUp() override {
        ip = GetCOREInterface();
        // The numbers in the text follow the spinner precision. With 2 decimals 0.004 is shown as
        // 0 and 0.7071 as 0.71, so the expected rows depend on this setting.
        ip->SetSpinnerPrecision(2);
        ip->SetTime(0, FALSE);
    }
    void TearDown() override {
        // Windows go first, then the time returns to 0, so that neither is carried over into the
        // next test.
        ui::ResetForTests();
        ip->SetTime(0, FALSE);
    }

    // An item whose output for a container is made by `make`, evaluated once.
    template <class T>
    TestSubOp* Item(Owned& own, CVNRawDataType type, ULONG classWord, ULONG word, std::vector<T> values,
                    IObject* container) {
        auto* item = own(new TestSubOp(0));
        item->outputType = type;
        // Captures by value, because the function is kept in the item and may run after this call
        // has returned and its parameters are gone.
        item->make = [=](IObject*) { return MakeChannel<T>(classWord, word, values); };
        // The returned channel is not needed here. The call fills the item's store, from which the
        // text is built later.
        item->GetData(container, nullptr);
        return item;
    }
    // Builds the text for the current time and keeps the success flag in `built`, so a test can
    // check both.
    std::string Text(TestSubOp* item) {
        CStr text;
        built = item->BuildShowDataText(ip->GetTime(), text);
        return text.str();
    }

    Interface* ip = nullptr;
    bool built = false;
};

TEST_F(ShowData, OneContainerOfRealsGivesCountSeparatorHeaderAndTrimmedRows) {
    Owned own;
    TestContainer c(3);
    auto* item =
        Item<float>(own, CVNRawDataType::Real, kFloatChannelClassWord, kFloatChannelWord, {1.5f, 2.25f, -3.0f}, c);
    // Trailing zeros are cut: 2.25 keeps both decimals, 1.5 one and -3 none. The index is padded
    // to three places and followed by four spaces.
    EXPECT_EQ(Text(item),
              "3 particles\r\n" + kDashes + "\r\nIndex / Value\r\n  0    1.5\r\n  1    2.25\r\n  2    -3\r\n");
    EXPECT_TRUE(built);
}

TEST_F(ShowData, EveryParticleTypeHasItsHeaderAndRowFormat) {
    Matrix3 m(1);
    m.SetRow(3, Point3(1, 2, 3));
    // The sine and cosine of 45 degrees. As z and w of a quaternion they give a turn of 2 * 45 =
    // 90 degrees about the Z axis, the axis and angle expected in the Quat row.
    const float h = 0.70710678f;
    struct Case {
        const char* name;
        // Takes the owner and container as parameters because the loop below makes new ones for
        // each case.
        std::function<TestSubOp*(Owned&, IObject*)> make;
        std::string header;
        std::vector<std::string> rows;
    };
    std::vector<Case> cases = {
        {"Bool",
         [&](Owned& own, IObject* c) {
             return Item<bool>(own, CVNRawDataType::Bool, kBoolChannelClassWord, kBoolChannelWord, {true, false}, c);
         },
         "Index / Value",
         {"  0    True", "  1    False"}},
        {"Int",
         [&](Owned& own, IObject* c) {
             return Item<int>(own, CVNRawDataType::Int, kIntChannelClassWord, kIntChannelWord, {7, -12}, c);
         },
         "Index / Value",
         {"  0    7", "  1    -12"}},
        {"Time",
         [&](Owned& own, IObject* c) {
             int tpf = GetCOREInterface()->GetTicksPerFrame();
             // Times are shown in frames. Two frames of ticks give 2; half a frame plus a quarter
             // tick is, at 160 ticks per frame, 80.25 / 160 = 0.5016, which rounds to 0.5.
             return Item<PreciseTimeValue>(own, CVNRawDataType::Time, kPTVChannelClassWord, kPTVChannelWord,
                                           {PreciseTimeValue(2 * tpf), PreciseTimeValue(tpf / 2, 0.25f)}, c);
         },
         "Index / Time",
         {"  0    2", "  1    0.5"}},
        {"Vector",
         [&](Owned& own, IObject* c) {
             // The second vector checks rounding: 0.004 becomes a plain 0 at two decimals, and 10
             // keeps its own zero.
             return Item<Point3>(own, CVNRawDataType::Vector, kPoint3ChannelClassWord, kPoint3ChannelWord,
                                 {Point3(1, 0.5f, -0.25f), Point3(0, 0.004f, 10)}, c);
         },
         "Index / Vector",
         {"  0    [1, 0.5, -0.25]", "  1    [0, 0, 10]"}},
        {"Quat",
         [&](Owned& own, IObject* c) {
             // Only the row of the second quaternion is expected below; for the identity no axis
             // is laid down.
             return Item<Quat>(own, CVNRawDataType::Quat, kQuatChannelClassWord, kQuatChannelWord,
                               {Quat(0, 0, 0, 1), Quat(0, 0, h, h)}, c);
         },
         "Index / Quaternion / Axis / Angle (degrees)",
         {"  1    [0, 0, 0.71, 0.71] [0, 0, 1] 90"}},
        {"Matrix",
         [&](Owned& own, IObject* c) {
             // One matrix takes four lines, one per row of the matrix, with the translation (1, 2,
             // 3) last as T. Only the first particle is checked.
             return Item<Matrix3>(own, CVNRawDataType::Matrix, kMatrix3ChannelClassWord, kMatrix3ChannelWord,
                                  {m, Matrix3(1)}, c);
         },
         "Index / Component / Vector",
         {"  0    X [1, 0, 0]\r\n         Y [0, 1, 0]\r\n         Z [0, 0, 1]\r\n         T [1, 2, 3]"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Owned own;
        TestContainer c(2);
        std::string text = Text(k.make(own, c));
        EXPECT_TRUE(built);
        bool quat = std::string(k.name) == "Quat";
        // rfind with position 0 can match at the start only, so this tests that the text begins
        // with the count, the separator and the header.
        EXPECT_EQ(text.rfind("2 particles\r\n" + (quat ? kDashesQuat : kDashes) + "\r\n" + k.header + "\r\n", 0), 0u)
            << text;
        // The line breaks around the row make it match a whole line, not a part of a longer one.
        // For the matrix the row itself spans several lines.
        for (const std::string& row : k.rows) EXPECT_NE(text.find("\r\n" + row + "\r\n"), std::string::npos) << text;
    }
}

TEST_F(ShowData, SeveralContainersAreSummedAndNumberedInStoreOrder) {
    Owned own;
    // Different sizes, so the groups can be told apart by their counts, and 5 + 7 gives the total
    // of 12.
    TestContainer a(5), b(7);
    auto* item = own(new TestSubOp(0));
    item->outputType = CVNRawDataType::Int;
    item->make = [](IObject* c) {
        // The number of values is read from the container passed in, so one function serves both
        // sizes.
        int n = static_cast<ParticleContainer*>(c)->Count();
        std::vector<int> v(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) v[size_t(i)] = i;
        return MakeChannel<int>(kIntChannelClassWord, kIntChannelWord, v);
    };
    item->GetData(a, nullptr);
    item->GetData(b, nullptr);
    std::string text = Text(item);
    // The store is ordered by container identity.
    bool aFirst = static_cast<IObject*>(a) < static_cast<IObject*>(b);
    // Which container comes first depends on their addresses and can change from run to run, so
    // the expected counts are chosen here.
    std::string first = aFirst ? "5" : "7", second = aFirst ? "7" : "5";
    // The head gives the sum and the number of groups, then the first group follows with its own
    // count, separator, header and an index starting at 0.
    EXPECT_EQ(text.rfind("12 particles in 2 groups\r\n" + kEquals + "\r\n" + first + " particles in group #1\r\n" +
                             kDashes + "\r\nIndex / Value\r\n  0    0\r\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(kEquals + "\r\n" + second + " particles in group #2\r\n" + kDashes), std::string::npos);
}

TEST_F(ShowData, FiltersCountOnlyPassingParticlesAndAGlobalFalseFilterListsNothing) {
    Owned own;
    TestContainer a(4), b(3);
    auto* filter = own(new TestSubOp(0));
    filter->outputType = CVNRawDataType::Bool;
    filter->make = [&](IObject* c) {
        // Container a passes its particles 0 and 3. Container b gets one false value that holds
        // for its three particles.
        return c == static_cast<IObject*>(a) ? MakeBools({true, false, false, true}) : MakeGlobalBool(false, 3);
    };
    auto* item = own(new TestSubOp(0));
    item->outputType = CVNRawDataType::Int;
    item->make = [](IObject* c) {
        int n = static_cast<ParticleContainer*>(c)->Count();
        std::vector<int> v(static_cast<std::size_t>(n));
        // Values start at 10 so that they differ from the index: particle 3 must be listed as 13,
        // with its original index and not renumbered to 1.
        for (int i = 0; i < n; ++i) v[size_t(i)] = 10 + i;
        return MakeChannel<int>(kIntChannelClassWord, kIntChannelWord, v);
    };
    // Set before the evaluation below, as GetFilterData needs to know the filter.
    item->SetFilterNode(filter);
    // Both the data and the filter result are stored for each container, since the text is built
    // from the stores.
    for (IObject* c : {static_cast<IObject*>(a), static_cast<IObject*>(b)}) {
        item->GetData(c, nullptr);
        item->GetFilterData(c, nullptr);
    }
    ASSERT_NE(item->StoredFilter(a), nullptr);
    std::string text = Text(item);
    // Two particles pass in a and none in b. The group without passing particles still counts as a
    // group.
    EXPECT_EQ(text.rfind("2 filtered particles in 2 groups\r\n", 0), 0u) << text;
    // The group number is left out of the search, because the order of the containers is not
    // fixed.
    EXPECT_NE(text.find("2 filtered particles in group #"), std::string::npos);
    EXPECT_NE(text.find("  0    10\r\n  3    13\r\n"), std::string::npos) << "particles 1 and 2 are filtered out";
    EXPECT_EQ(text.find("  1    11"), std::string::npos);
    // The container under a false filter: count 0, no separator, header or rows.
    EXPECT_NE(text.find("0 particles in group #"), std::string::npos);
    // The value 12 belongs to particle 2 in either container, and the filter drops it in both.
    EXPECT_EQ(text.find("    12\r\n"), std::string::npos);
}

TEST_F(ShowData, NoOutputOrNoEvaluationShowsTheMessageInsteadOfAWindow) {
    std::vector<ui::MessageBoxRequest> boxes;
    // Records each request and answers at once, so the three calls below can be checked together
    // afterwards.
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
    });
    Owned own;
    // Three ways to have nothing to show: no output at all, an output that was not evaluated, and
    // an Object output without a node list.
    auto* output = own(new NoOutputSubOp(0));
    output->SetName("Output Test");
    auto* fresh = own(new TestSubOp(0));  // never evaluated
    fresh->SetName("Not Yet");
    auto* objects = own(new TestSubOp(0));
    objects->outputType = CVNRawDataType::Object;  // no node list
    EXPECT_EQ(output->ShowData(ui::HostMainWindow(), 10, 10), nullptr);
    EXPECT_EQ(fresh->ShowData(ui::HostMainWindow(), 10, 10), nullptr);
    EXPECT_EQ(objects->ShowData(ui::HostMainWindow(), 10, 10), nullptr);
    // Has to hold before the boxes are indexed.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Sub-operator does not have data to show.");
    EXPECT_EQ(boxes[0].caption, "Output Test");
    EXPECT_EQ(boxes[1].caption, "Not Yet");
    // The style also carries the buttons, so the mask picks out the icon bits before comparing.
    EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_EQ(boxes[0].owner, GetCOREInterface()->GetMAXHWnd());
    // A refused call must not leave an entry behind in the window table.
    EXPECT_EQ(fresh->m_showDataWnds.Count(), 0);
}

TEST_F(ShowData, AContainerBeyondTheRowLimitListsTheFirstRowsAndTheWindowHoldsTheText) {
    Owned own;
    // One particle above the limit of 100000 rows, the smallest count that is cut.
    const int n = 100001;
    TestContainer c(n);
    std::vector<int> values(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) values[size_t(i)] = i;
    auto* item = Item<int>(own, CVNRawDataType::Int, kIntChannelClassWord, kIntChannelWord, values, c);
    std::string text = Text(item);
    // The count names the full number of particles, even though the last one gets no row.
    EXPECT_EQ(text.rfind("100001 particles\r\n", 0), 0u);
    // Index 99999 is row number 100000, the last one listed. Five digits outgrow the padding of
    // three.
    EXPECT_NE(text.find("\r\n99999    99999\r\n"), std::string::npos);
    EXPECT_EQ(text.find("100000    100000"), std::string::npos);

    HWND frame = item->ShowData(ui::HostMainWindow(), 50, 50);
    ASSERT_NE(frame, nullptr);
    HWND edit = GetDlgItem(item->m_showDataDlgs[0], kIdcShowDataEdit);
    // Equal lengths show that the edit control took the long text without cutting it.
    EXPECT_EQ(GetWindowTextLength(edit), int(text.size()));
    // The 4 are the count, the separator, the header and the empty line after the last line break.
    EXPECT_EQ(SendMessage(edit, EM_GETLINECOUNT, 0, 0), 100000 + 4);
}

TEST_F(ShowData, WindowsFollowTheTimeUnlessUncheckedAndCloseConsistently) {
    Owned own;
    TestContainer c(2);
    float base = 1.0f;
    auto* item = own(new TestSubOp(0));
    item->outputType = CVNRawDataType::Real;
    item->SetName("Speed");
    // Captures `base` by reference, so a changed value shows up at the next evaluation. The item
    // must therefore not be evaluated after this test's locals are gone.
    item->make = [&](IObject*) {
        return MakeChannel<float>(kFloatChannelClassWord, kFloatChannelWord, {base, base + 1});
    };
    item->GetData(c, nullptr);
    // Drops the stored result before asking again, so that GetData evaluates the item afresh with
    // the new value. The open windows are not touched by this.
    auto reevaluate = [&](float value) {
        base = value;
        item->ReleaseData(c);
        item->GetData(c, nullptr);
    };

    // Two windows on one item. The frames and their panels are kept in two tables, where the same
    // index belongs to the same window.
    HWND f1 = item->ShowData(ui::HostMainWindow(), 100, 100);
    HWND f2 = item->ShowData(ui::HostMainWindow(), 400, 100);
    ASSERT_TRUE(f1 && f2);
    ASSERT_EQ(item->m_showDataDlgs.Count(), 2);
    EXPECT_EQ(item->m_showDataWnds[0], f1);
    HWND p1 = item->m_showDataDlgs[0], p2 = item->m_showDataDlgs[1];
    char cls[64];
    GetClassName(f1, cls, sizeof cls);
    EXPECT_STREQ(cls, "Corvane Sub-Operator ShowData Dialog");
    EXPECT_EQ(GetWindowTextString(f1), "Speed");
    EXPECT_EQ(GetParent(p1), f1);
    EXPECT_EQ(IsDlgButtonChecked(p1, kIdcShowDataInteractive), BST_CHECKED);
    auto shown = [](HWND panel) { return GetWindowTextString(GetDlgItem(panel, kIdcShowDataEdit)); };
    EXPECT_NE(shown(p1).find("  0    1\r\n"), std::string::npos);
    // The edit has the focus, so the host's shortcuts are off.
    EXPECT_EQ(GetFocus(), GetDlgItem(p2, kIdcShowDataEdit));
    EXPECT_FALSE(GetCOREInterface()->GetAcceleratorsEnabled());

    // The frame places its panel and the edit fills it below the check box.
    ui::PaintAll();
    RECT fc, pc, er;
    GetClientRect(f1, &fc);
    GetClientRect(p1, &pc);
    EXPECT_EQ(pc.right, fc.right);
    EXPECT_EQ(pc.bottom, fc.bottom);
    // The window rectangle is in screen coordinates; the corner is converted to the panel's before
    // its position is compared.
    GetWindowRect(GetDlgItem(p1, kIdcShowDataEdit), &er);
    POINT at{er.left, er.top};
    ScreenToClient(p1, &at);
    EXPECT_EQ(at.x, 1);
    EXPECT_EQ(at.y, 22);
    // The edit begins 1 pixel in and is 4 narrower than the panel, which leaves 3 on the right.
    EXPECT_EQ(er.right - er.left, pc.right - 4);

    // Both follow the current time; another time changes nothing.
    reevaluate(5.0f);
    // The store already holds 5 here, but the update is for a different time than the current one,
    // so the old text has to stay.
    item->UpdateShowData(GetCOREInterface()->GetTime() + 160);
    EXPECT_NE(shown(p1).find("  0    1\r\n"), std::string::npos);
    item->UpdateShowData(GetCOREInterface()->GetTime());
    EXPECT_NE(shown(p1).find("  0    5\r\n"), std::string::npos);
    EXPECT_NE(shown(p2).find("  0    5\r\n"), std::string::npos);

    // Unchecked, the second window keeps its text; checking it again refreshes it at once.
    RECT box;
    HWND check2 = GetDlgItem(p2, kIdcShowDataInteractive);
    GetClientRect(check2, &box);
    // Clicks near the left edge at half height, where the box of the control is drawn.
    ui::Click(check2, POINT{5, box.bottom / 2});
    EXPECT_EQ(IsDlgButtonChecked(p2, kIdcShowDataInteractive), BST_UNCHECKED);
    reevaluate(8.0f);
    item->UpdateShowData(GetCOREInterface()->GetTime());
    EXPECT_NE(shown(p1).find("  0    8\r\n"), std::string::npos);
    // The first window has moved on to 8, while the unchecked one still shows the 5 from the
    // update before.
    EXPECT_NE(shown(p2).find("  0    5\r\n"), std::string::npos);
    ui::Click(check2, POINT{5, box.bottom / 2});
    // No UpdateShowData call lies between the click and this check: ticking the box refreshes the
    // text by itself.
    EXPECT_NE(shown(p2).find("  0    8\r\n"), std::string::npos);

    EXPECT_TRUE(ui::WriteWindowPng(f1, TestFolder::InProcess("core-show-data.png")));

    // Closing one frame by its close box leaves the other entry in both tables.
    SendMessage(f1, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(f1));
    ASSERT_EQ(item->m_showDataDlgs.Count(), 1);
    // The second window moves up to index 0 in both tables. Were only one of them shortened,
    // frames and panels would no longer match.
    EXPECT_EQ(item->m_showDataDlgs[0], p2);
    EXPECT_EQ(item->m_showDataWnds[0], f2);
    // Closes what is left, and with the last window gone the host's shortcuts are on again.
    item->RemoveShowDataDlgs();
    EXPECT_FALSE(IsWindow(f2));
    EXPECT_EQ(item->m_showDataWnds.Count(), 0);
    EXPECT_TRUE(GetCOREInterface()->GetAcceleratorsEnabled());
}

TEST_F(ShowData, QuaternionsGetTheWiderPanelAndWindowsCloseWithTheirItem) {
    // Declared outside the block, so that the handles can still be tested once the items are gone.
    HWND frame = nullptr, narrow = nullptr;
    {
        // The items are released with this owner at the end of the block, without any window being
        // closed by hand.
        Owned own;
        TestContainer c(1);
        auto* quat = Item<Quat>(own, CVNRawDataType::Quat, kQuatChannelClassWord, kQuatChannelWord, {Quat()}, c);
        auto* real = Item<float>(own, CVNRawDataType::Real, kFloatChannelClassWord, kFloatChannelWord, {1.0f}, c);
        frame = quat->ShowData(ui::HostMainWindow(), 0, 0);
        narrow = real->ShowData(ui::HostMainWindow(), 0, 0);
        ASSERT_TRUE(frame && narrow);
        RECT wide, small;
        GetClientRect(frame, &wide);
        GetClientRect(narrow, &small);
        // A quaternion row also carries axis and angle, so its panel must be clearly wider, by
        // more than 50 pixels; the height stays the same.
        EXPECT_GT(wide.right, small.right + 50);
        EXPECT_EQ(wide.bottom, small.bottom);
    }
    // The handles are no longer windows, so releasing an item closed its frame. A frame left open
    // would refer to an item that no longer exists.
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_FALSE(IsWindow(narrow));
}

}  // namespace
