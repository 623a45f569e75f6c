// SPDX-License-Identifier: MIT
// Bitmap text. Cell a = (c - 32) mod 256 of the 16x16 glyph sheet sits in column
// a mod 16 and row a div 16, rows counting down from t = 0.5, each sampled one
// tenth of a cell (raw 410, 0.00625) inside its edges.
#include "assets/BitmapFont.h"

#include "host/ModuleHeap.h"

namespace {

constexpr GLfixed kCellSize = 4096;     // 1/16
constexpr GLfixed kInset = 410;         // 0.00625
constexpr GLfixed kSheetMiddle = 32768; // 0.5, top of glyph row 0
constexpr GLfixed kAdvance = 0xF0000;   // 15.0 units to the next glyph
constexpr GLfixed kDepthStep = -655;    // -0.01, so glyphs never fight for depth

}  // namespace

bool BitmapFont::InitFont() {
    const int16_t corners[12] = {0, 0, 0, 15, 0, 0, 15, 15, 0, 0, 15, 0};
    for (int i = 0; i < 12; ++i) quad[i] = corners[i];
    return true;
}

void BitmapFont::DrawString(const char* text) {
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint16_t length = static_cast<uint16_t>(zv::StrLen(text));
    glPushMatrix();
    glVertexPointer(3, GL_SHORT, 0, quad);
    GLfixed coords[8];
    for (uint16_t i = 0; i < length; ++i) {
        const uint8_t cell = static_cast<uint8_t>(static_cast<uint8_t>(text[i]) - 32);
        const GLfixed col = cell % 16;
        const GLfixed row = cell / 16;
        const GLfixed left = col * kCellSize + kInset;
        const GLfixed right = (col + 1) * kCellSize - kInset;
        const GLfixed bottom = kSheetMiddle - (row + 1) * kCellSize + kInset;
        const GLfixed top = kSheetMiddle - row * kCellSize - kInset;
        // One (s, t) per quad vertex: its (0, 0) corner shows the cell's lower left.
        coords[0] = left;  coords[1] = bottom;
        coords[2] = right; coords[3] = bottom;
        coords[4] = right; coords[5] = top;
        coords[6] = left;  coords[7] = top;
        glTexCoordPointer(2, GL_FIXED, 0, coords);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glTranslatex(kAdvance, 0, kDepthStep);
    }
    glPopMatrix();
}

void BitmapFont::ReleaseFont() {
    if (texture == 0) return;
    glDeleteTextures(1, &texture);
    texture = 0;
}
