// "Select Master Switch": offered when an entry should follow a Switch, with
// every entry whose source is a Switch as a candidate (twice for a Switch
// exposed twice). OK takes the chosen one; Cancel leaves a new entry without
// master and refuses an update; a single candidate comes selected; the
// dialog stands centred on the host's main window. Writes
// dataop-exposure-master-switch.png.
#include "tests/dataoperator/exposure/ExposureTestSupport.h"

#include "dataoperator/operator/MasterSwitchDialog.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "tests/support/TestFolder.h"

namespace exposure_test {

TEST_F(ExposureTest, MasterSwitchDialog) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* sw = AddSwitch(op, 3);
    ReferenceTarget* value = AddScalar(op, kFloat);
    {
        HoldSuspendGuard quiet;
        Item(sw)->SetName("Gate");
    }
    Options bySwitch;
    bySwitch.bySwitch = true;
    // No candidate: no dialog, no master.
    ASSERT_TRUE(Expose(op, Tree(op, sw, 1), bySwitch));
    EXPECT_EQ(op->ParametersBlock()->GetReferenceTarget(kExpMaster, 0, 1), nullptr);

    struct Answer {
        int select;    // the row to select first, -1 for none
        bool ok;
    };
    std::vector<Answer> answers;
    std::vector<std::vector<std::string>> offered;
    std::vector<int> preselected;
    ui::SetDialogResponder([&](const ui::DialogRequest& request) {
        ASSERT_EQ(request.templateId, kMasterSwitchDialog);
        EXPECT_EQ(request.caption, "Select Master Switch");
        HWND list = GetDlgItem(request.dialog, kMasterSwitchList);
        std::vector<std::string> rows;
        const int n = int(SendMessage(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[64] = {};
            SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            rows.push_back(text);
        }
        offered.push_back(rows);
        // Centred on its owner, the host's main window.
        HWND owner = GetWindow(request.dialog, GW_OWNER);
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(owner, ip->GetMAXHWnd());
        RECT o{}, d{};
        GetWindowRect(owner, &o);
        GetWindowRect(request.dialog, &d);
        EXPECT_NEAR((d.left + d.right) / 2, (o.left + o.right) / 2, 1);
        EXPECT_NEAR((d.top + d.bottom) / 2, (o.top + o.bottom) / 2, 1);
        preselected.push_back(int(SendMessage(list, LB_GETCURSEL, 0, 0)));
        ASSERT_FALSE(answers.empty());
        const Answer a = answers.front();
        answers.erase(answers.begin());
        if (a.select >= 0) SendMessage(list, LB_SETCURSEL, WPARAM(a.select), 0);
        if (offered.size() == 2) {
            const std::string png = TestFolder::InProcess("dataop-exposure-master-switch.png");
            EXPECT_TRUE(ui::WriteWindowPng(request.dialog, png));
        }
        SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(a.ok ? IDOK : IDCANCEL, BN_CLICKED), 0);
    });

    // One candidate, selected from the start: OK takes it.
    answers = {{-1, true}};
    ASSERT_TRUE(Expose(op, Tree(op, value, kScalarValue), bySwitch));
    EXPECT_EQ(offered.back(), std::vector<std::string>{"Gate"});
    EXPECT_EQ(preselected.back(), 0);
    EXPECT_EQ(op->ParametersBlock()->GetReferenceTarget(kExpMaster, 0, 2), sw);

    // The Switch exposed twice is offered twice; Cancel leaves the new entry without master.
    ASSERT_TRUE(Expose(op, Tree(op, sw, 1)));
    answers = {{1, false}};
    ASSERT_TRUE(Expose(op, Tree(op, value, kScalarValue), bySwitch));
    EXPECT_EQ(offered.back(), (std::vector<std::string>{"Gate", "Gate"}));
    EXPECT_EQ(preselected.back(), -1);
    EXPECT_EQ(op->ParametersBlock()->GetReferenceTarget(kExpMaster, 0, 4), nullptr);

    // An update asking for a master: Cancel refuses it and records nothing, OK with row 1 sets it.
    const int steps = theHold.NumUndoSteps();
    answers = {{0, false}};
    EXPECT_FALSE(op->UpdateExposedParameter(4, "Entry", 50, 0, 0, true, 0, 0.0f, 0.0f));
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
    answers = {{1, true}};
    EXPECT_TRUE(op->UpdateExposedParameter(4, "Entry", 50, 0, 0, true, 0, 0.0f, 0.0f));
    EXPECT_EQ(op->ParametersBlock()->GetReferenceTarget(kExpMaster, 0, 4), sw);
    // Clearing the flag drops the master without a dialog.
    EXPECT_TRUE(op->UpdateExposedParameter(4, "Entry", 50, 0, 0, false, 0, 0.0f, 0.0f));
    EXPECT_EQ(op->ParametersBlock()->GetReferenceTarget(kExpMaster, 0, 4), nullptr);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(offered.size(), 4u);
}

}  // namespace exposure_test
