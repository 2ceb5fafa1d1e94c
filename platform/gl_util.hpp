#pragma once
// Small OpenGL helpers shared by the scene and interface renderers. Needs a current context.
#include <epoxy/gl.h>

#include <string>

namespace plat {

// Compiles and links a vertex + fragment program; 0 and a message on failure.
GLuint make_program(const char* vertex_src, const char* fragment_src, std::string& error);

}  // namespace plat
