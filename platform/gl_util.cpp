/*
 * Turns GLSL text into linked programs for the shading language of the context. make_program sends
 * both stages through compile, which prepends the header picked by the shared flag g_gles. The
 * flag is read only while compiling, so a later change does not touch finished programs. A failure
 * in either stage or in the link frees what was made, fills the message and yields 0.
 */
#include "platform/gl_util.hpp"

#include <vector>

namespace plat {

namespace {

bool g_gles = false;

const char* header() {
    return g_gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                    "precision highp sampler2D;\nprecision highp sampler2DShadow;\n"
                  : "#version 330 core\n";
}

GLuint compile(GLenum kind, const char* src, const std::string& defines, std::string& error) {
    GLuint s = glCreateShader(kind);
    // GLSL wants #version ahead of all other code, and the defines must precede the source that
    // tests them.
    const char* parts[3] = {header(), defines.c_str(), src};
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint n = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &n);
        // At least one zeroed byte, so data() is a terminated string even without a log.
        std::vector<char> log(static_cast<size_t>(n > 1 ? n : 1));
        glGetShaderInfoLog(s, n, nullptr, log.data());
        error = std::string(kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + log.data();
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

void set_gles(bool on) { g_gles = on; }
bool gles() { return g_gles; }

GLuint make_program(const char* vertex_src, const char* fragment_src, std::string& error, const std::string& defines) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex_src, defines, error);
    if (!vs) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_src, defines, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // A shader marked for deletion lives on while attached, so deleting the program later frees
    // both.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint n = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &n);
        std::vector<char> log(static_cast<size_t>(n > 1 ? n : 1));
        glGetProgramInfoLog(p, n, nullptr, log.data());
        error = std::string("program: ") + log.data();
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace plat
