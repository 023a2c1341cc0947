// The descriptors of TestBlocks.h, declared as modules declare theirs.
#include "TestBlocks.h"

#include "host/object/ClassDirectory.h"
#include "host/params/ParamWire.h"

namespace {

// Declares one owner class descriptor and three block descriptors tied to it, and hands them out
// to the tests. The owner stands first because objects in one source file are constructed in
// definition order and the blocks take its address. After a block's header come runs of id, name,
// type, flags, string id and tags, ended by p_end; table types add a count after the type. Values
// after p_vals pair with buttons or items by position: default 7 is third in 6, 0, 7, so item
// index 2 is selected.
TestOwnerDesc gOwnerDesc;

// Ids in an order other than id order: 0, 18, 1, 2, ...
ParamBlockDesc2 gParams(0, "Parameters", 103, &gOwnerDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,  //
                        342, 103, 0, nullptr,                                                //
                        kRadio, "Data_Type", TYPE_RADIOBTN_INDEX, P_RESET_DEFAULT, 110,      //
                        p_default, 2, p_range, 0, 3,                                         //
                        p_ui, TYPE_RADIO, 4, 1319, 1321, 1007, 1020, p_vals, 3, 2, 1, 0,     //
                        p_end,                                                               //
                        kList, "Acceleration_Type", TYPE_INT, P_RESET_DEFAULT, 1037,         //
                        p_default, 7, p_ui, TYPE_INTLISTBOX, 1252, 3, 500, 501, 502, p_vals, 6, 0, 7, p_end, kFloat,
                        "Float_Value", TYPE_FLOAT, P_ANIMATABLE | P_RESET_DEFAULT, 111,  //
                        p_default, 1.5f, p_range, 0.0f, 10.0f,                           //
                        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1095, 1096, 0.5f, p_end,     //
                        kBool, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, TRUE, p_ui, TYPE_SINGLECHECKBOX, 1347,
                        p_end, kAngle, "Real/Time Conversion", TYPE_ANGLE, P_ANIMATABLE, 0, p_default, 0.5f,  //
                        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1200, 1201, 0.5f, p_end,                          //
                        kPercent, "Parameter 1", TYPE_PCNT_FRAC, 0, 0, p_default, 0.25, p_end,                //
                        kWorld, "", TYPE_WORLD, 0, 0, p_default, 10.0f, p_range, 0.0f, 1e9f, p_end,           //
                        kTime, "Time_On", TYPE_TIMEVALUE, 0, 358, p_default, 4800, p_end,                     //
                        kString, "", TYPE_STRING, 0, 0, p_default, "Data Preset", p_end,                      //
                        kFile, "Write_To_File", TYPE_FILENAME, 0, 0, p_caption, 260, p_file_types, 258, p_end, kPoint,
                        "Pos", TYPE_POINT3, 0, 0, p_default, Point3(1, 2, 3), p_end,  //
                        kColor, "Color", TYPE_RGBA, 0, 0, p_default, Color(1, 0, 0), p_ui, TYPE_COLORSWATCH, 3036,
                        p_end,                                                                      //
                        kMatrix, "TM", TYPE_MATRIX3, 0, 0, p_end,                                   //
                        kNode, "Group_Selection_Operator", TYPE_INODE, 0, 248,                      //
                        p_ui, TYPE_PICKNODEBUTTON, 1081, p_prompt, 180, p_end,                      //
                        kTarget, "Target", TYPE_REFTARG, 0, 0, p_end,                               //
                        kIntTab, "Ints", TYPE_INT_TAB, 2, P_VARIABLE_SIZE, 0, p_default, 5, p_end,  //
                        kFloatTab, "", TYPE_FLOAT_TAB, 0, P_VARIABLE_SIZE, 0, p_end,                //
                        kStringTab, "Strings", TYPE_STRING_TAB, 0, P_VARIABLE_SIZE, 0, p_ui, TYPE_STRINGLISTBOX, 1510,
                        0, 0, 0, p_end, kNodeTab, "Nodes", TYPE_INODE_TAB, 0, P_VARIABLE_SIZE, 0,             //
                        p_ui, TYPE_NODELISTBOX, 1186, 1188, 0, 1189, p_end,                                   //
                        kInt, "Integer_Value", TYPE_INT, P_RESET_DEFAULT, 152, p_default, 1, p_range, 1, 99,  //
                        p_ui, TYPE_SPINNER, EDITTYPE_INT, 1300, 1301, 0.5f, p_end,                            //
                        kTransient, "Transient", TYPE_INT, P_TRANSIENT, 0, p_default, 4, p_end,               //
                        kRefTab, "RefTab", TYPE_REFTARG_TAB, 0, P_VARIABLE_SIZE, 0, p_end,                    //
                        p_end);

// The 1 after the flags is the reference number that goes with P_AUTO_CONSTRUCT and matches
// blocks[1] of TestOwner; gParams has 0 there. Without P_AUTO_UI no template or title follows, so
// this block opens no automatic rollout.
ParamBlockDesc2 gInputs(1, "Inputs", 179, &gOwnerDesc, P_AUTO_CONSTRUCT, 1,  //
                        kFilter, "Filter", TYPE_REFTARG, 0, 933, p_end,      //
                        kInput1, "Input_1", TYPE_REFTARG, 0, 569, p_end,     //
                        kInput2, "Input_2", TYPE_REFTARG, 0, 570, p_end,     //
                        p_end);

// P_AUTO_CONSTRUCT is absent, so no reference number follows the flags: the 0 on the next line is
// already the first parameter's id. TestOwner has no slot for this block. Ids run 0, 1, 7, so an
// id here is not a position, and the two tables are declared with 1024 and 2048 entries.
ParamBlockDesc2 gClassBlock(2, "", 0, &gOwnerDesc, P_CLASS_PARAMS,                                //
                            0, "", TYPE_INT, 0, 0, p_default, 0, p_end,                           //
                            1, "", TYPE_REFTARG_TAB, 1024, P_VARIABLE_SIZE, 0, p_end,             //
                            7, "", TYPE_INT_TAB, 2048, P_VARIABLE_SIZE, 0, p_default, -1, p_end,  //
                            p_end);

}  // namespace

TestOwnerDesc* TheTestOwnerDesc() { return &gOwnerDesc; }
// Hands out the shared descriptor itself, not a copy. A test that changes it, such as setting
// dlg_template to 410, must put 342 back or later tests in the same process see the change.
ParamBlockDesc2& TestParamsDesc() { return gParams; }
ParamBlockDesc2& TestInputsDesc() { return gInputs; }
ParamBlockDesc2& TestClassBlockDesc() { return gClassBlock; }

// Runs in the set-up of each ParamMapTest, so it has to bear repeated calls: a test class is added
// to the directory only when its super class and class id pair is not found there.
void RegisterTestClasses() {
    // Static because AddClass is given the address of these descriptors, which must stay valid
    // after this function returns.
    static TestTargetDesc targetDesc;
    static TestNodeTargetDesc nodeDesc;
    RegisterParamClasses();
    RegisterControllerClasses();
    ClassDirectory& dir = GetClassDirectory();
    // The casts give the braced list a single element type; three different pointer types would
    // not deduce.
    for (ClassDesc* cd : {static_cast<ClassDesc*>(&gOwnerDesc), static_cast<ClassDesc*>(&targetDesc),
                          static_cast<ClassDesc*>(&nodeDesc)})
        if (!dir.FindClass(cd->SuperClassID(), cd->ClassID())) dir.AddClass(cd);
}
