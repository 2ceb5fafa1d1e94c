/*
 * Feeds Dear ImGui's vertex and index lists to OpenGL through one small textured, vertex-coloured
 * program. init must succeed before render, and upload_font must run before the first ImGui frame,
 * because the atlas then carries the texture id that the draw commands hand back. render keeps one
 * vertex array and two buffers and refills the buffers for each list.
 */
#include "platform/imgui_gl.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/render_math.hpp"

namespace plat {

namespace {

const char* kUiVs = R"(layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_col;
uniform mat4 u_proj;
out vec2 v_uv;
out vec4 v_col;
void main() { v_uv = a_uv; v_col = a_col; gl_Position = u_proj * vec4(a_pos, 0.0, 1.0); }
)";

const char* kUiFs = R"(in vec2 v_uv;
in vec4 v_col;
uniform sampler2D u_tex;
out vec4 o_color;
void main() { o_color = v_col * texture(u_tex, v_uv); }
)";

}  // namespace

bool DrawListRenderer::init(std::string& error) {
    prog_ = make_program(kUiVs, kUiFs, error);
    if (!prog_) return false;
    u_proj_ = glGetUniformLocation(prog_, "u_proj");
    u_tex_ = glGetUniformLocation(prog_, "u_tex");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ebo_);
    // The vertex array records the attribute layout and the element buffer bound along with it.
    // Each attribute pointer takes the array buffer of that moment, so vbo_ has to be bound before
    // the pointers are set.
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
    // Colours are four bytes, normalised so that 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
    glBindVertexArray(0);
    return true;
}

void DrawListRenderer::shutdown() {
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ebo_) glDeleteBuffers(1, &ebo_);
    if (prog_) glDeleteProgram(prog_);
    // Zeroed names make a second call do nothing. The font texture is not among them: whoever
    // called upload_font deletes it.
    prog_ = vao_ = vbo_ = ebo_ = 0;
}

GLuint DrawListRenderer::upload_font(ImFontAtlas& atlas) {
    unsigned char* pixels = nullptr;
    int tw = 0, th = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &tw, &th);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)));
    // glTexImage2D has already copied the pixels, so the atlas can drop its own.
    atlas.ClearTexData();
    return tex;
}

void DrawListRenderer::render(const ImDrawData* d, int width, int height) {
    if (!d || d->CmdListsCount == 0) return;
    glViewport(0, 0, width, height);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colour mixes by source alpha, while the alpha channel adds up coverage: 0.5 drawn over 0.5
    // leaves 0.5 + 0.5 * 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Culling and the depth test are still off on return, so a later pass that needs them must
    // turn them on.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(prog_);
    Mat4 proj = ortho_top_left(static_cast<float>(width), static_cast<float>(height));
    glUniformMatrix4fv(u_proj_, 1, GL_FALSE, proj.m);
    glUniform1i(u_tex_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    for (int n = 0; n < d->CmdListsCount; ++n) {
        const ImDrawList* cl = d->CmdLists[n];
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cl->VtxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                     cl->VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(cl->IdxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
                     cl->IdxBuffer.Data, GL_STREAM_DRAW);
        for (int i = 0; i < cl->CmdBuffer.Size; ++i) {
            const ImDrawCmd& cmd = cl->CmdBuffer[i];
            if (cmd.UserCallback) continue;
            // Clamped to the target; empty rectangles are skipped, because glScissor rejects a
            // negative width or height.
            float cx0 = std::max(cmd.ClipRect.x, 0.0f), cy0 = std::max(cmd.ClipRect.y, 0.0f);
            float cx1 = std::min(cmd.ClipRect.z, static_cast<float>(width)), cy1 = std::min(cmd.ClipRect.w, static_cast<float>(height));
            if (cx1 <= cx0 || cy1 <= cy0) continue;
            // ImGui counts y from the top, glScissor from the bottom: at height 600 a clip from
            // 100 to 250 starts at 600 - 250 = 350 and is 150 high.
            glScissor(static_cast<GLint>(cx0), static_cast<GLint>(static_cast<float>(height) - cy1),
                      static_cast<GLsizei>(cx1 - cx0), static_cast<GLsizei>(cy1 - cy0));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
const GLenum type = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
            // With an element buffer bound, this argument is a byte offset and not an address.
            void* first = reinterpret_cast<void*>(static_cast<intptr_t>(cmd.IdxOffset * sizeof(ImDrawIdx)));
            if (cmd.VtxOffset == 0) glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), type, first);
            else glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), type, first,
                                          static_cast<GLint>(cmd.VtxOffset));
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

}  // namespace plat
