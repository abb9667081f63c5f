#pragma once
// The GLX context current before one of our GL paints (the host's own, when it draws with GL
// too), made current again when the paint ends.

#include <GL/glx.h>

namespace quorel {

class SavedGLContext {
public:
    SavedGLContext() : display(glXGetCurrentDisplay()), drawable(glXGetCurrentDrawable()), context(glXGetCurrentContext()) {}
    ~SavedGLContext() {
        if (display != nullptr && context != nullptr) glXMakeCurrent(display, drawable, context);
    }
    SavedGLContext(const SavedGLContext&) = delete;
    SavedGLContext& operator=(const SavedGLContext&) = delete;

private:
    Display* display;
    GLXDrawable drawable;
    GLXContext context;
};

}  // namespace quorel
