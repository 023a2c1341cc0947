// Creating an object with the mouse in a viewport. An object class that can
// be created this way answers a creation callback (GetCreateMouseCallBack);
// the host drives it with the mouse: free moves before the first click, then
// for each creation point its click and the moves while it is being set. The
// callback answers whether the creation goes on, is finished or is aborted,
// and places the object by writing the creation matrix, which the host
// carries onto the viewport's construction plane for the node.
//
// ObjectCreation is the host's driver of one creation: it makes the object,
// its node at the first point (in one undo step "Create"), sets the node's
// transform after every call, deletes node and object when the creation is
// aborted and selects the node when it is finished. CreateObjectByMouse runs
// a whole list of mouse events through it.
#pragma once

#include <vector>

#include "host/base/Base.h"
#include "host/math/Math.h"

class ClassDesc;
class INode;
class Object;
class ViewExp;

// Mouse messages of a creation.
constexpr int MOUSE_ABORT = 0;
constexpr int MOUSE_POINT = 1;
constexpr int MOUSE_MOVE = 2;
constexpr int MOUSE_FREEMOVE = 6;

// What the callback answers.
constexpr int CREATE_CONTINUE = 1;
constexpr int CREATE_STOP = 0;
constexpr int CREATE_ABORT = -1;

class CreateMouseCallBack {
public:
    virtual ~CreateMouseCallBack();
    // One mouse event: the message, the index of the creation point being
    // set (0 for the first click and the free moves before it), the mouse
    // flags, the screen point and the creation matrix (object to
    // construction plane). Answers CREATE_CONTINUE, CREATE_STOP or CREATE_ABORT.
    virtual int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) = 0;
    // The snap mode to use: the mode given.
    virtual int override(int mode) { return mode; }
    // Whether a finished creation starts the next one at once.
    virtual BOOL StartNewCreation() { return TRUE; }
    // Whether the viewport's orthogonal mode may constrain the points.
    virtual BOOL TolerateOrthoMode() { return FALSE; }
};

// One mouse event of a creation.
struct CreationMouseEvent {
    int msg = MOUSE_FREEMOVE;
    IPoint2 point;
    int flags = 0;
};

class ObjectCreation {
public:
    // Makes an object of the class; Valid() is false when the class cannot
    // be created or answers no creation callback (the object is deleted then).
    ObjectCreation(ClassDesc* cd, ViewExp* vpt);
    // An unfinished creation is aborted.
    ~ObjectCreation();
    ObjectCreation(const ObjectCreation&) = delete;
    ObjectCreation& operator=(const ObjectCreation&) = delete;

    bool Valid() const { return m_callback != nullptr; }
    // Feeds one event; answers CREATE_CONTINUE while the creation runs, then
    // CREATE_STOP (the node is made and selected) or CREATE_ABORT (nothing is
    // left). Events after the end answer the end again.
    int Feed(const CreationMouseEvent& event);
    // Aborts a running creation (as a MOUSE_ABORT event).
    int Abort();
    bool Running() const { return m_result == CREATE_CONTINUE && Valid(); }
    int Result() const { return m_result; }
    // The object (until an abort deletes it) and its node (after the first point).
    Object* GetObject() const { return m_object; }
    INode* GetNode() const { return m_node; }
    const Matrix3& CreationMatrix() const { return m_matrix; }
    CreateMouseCallBack* Callback() const { return m_callback; }

private:
    void Place();
    void End(int result);

    ViewExp* m_vpt;
    Object* m_object = nullptr;
    CreateMouseCallBack* m_callback = nullptr;
    INode* m_node = nullptr;
    Matrix3 m_matrix;
    int m_point = 0;  // the creation point being set
    int m_result = CREATE_CONTINUE;
    bool m_holding = false;
};

// Runs the events through a creation of the class in the viewport; answers
// the node of a finished creation, or null when the class cannot be created
// by mouse, the creation was aborted or the events ended before it finished
// (which aborts it).
INode* CreateObjectByMouse(ClassDesc* cd, ViewExp* vpt, const std::vector<CreationMouseEvent>& events);
