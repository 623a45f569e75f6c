// SPDX-License-Identifier: MIT
// World drawing: the chase camera rolls with the road (its up is the path's up of
// the car's segment), the lit world (start line, road, car), the sky cube centred on
// the eye, the translucent ghost, then the HUD in a fixed 300 x 200 overlay. Render
// finds and leaves model-view current with the identity and the projection untouched.
#include "race/RaceScene.h"

namespace {

constexpr Fixed kSky = 19660800;  // 300.0: half the cube's side
constexpr Fixed kStartLineHeight = 655;  // 0.01 above the road, so the road cannot cover it

// World light direction (1.0, -0.2, 0.1); w = 0 makes it directional.
constexpr GLfixed kLightPosition[4] = {65536, -13107, 6554, 0};

// Four corners per face, each face counter-clockwise seen from inside the cube.
constexpr GLfixed kSkyVertices[72] = {
    -kSky, kSky,  -kSky, kSky,  kSky,  -kSky, kSky,  kSky,  kSky,  -kSky, kSky,  kSky,   // y+
    kSky,  -kSky, -kSky, -kSky, -kSky, -kSky, -kSky, -kSky, kSky,  kSky,  -kSky, kSky,   // y-
    -kSky, kSky,  kSky,  kSky,  kSky,  kSky,  kSky,  -kSky, kSky,  -kSky, -kSky, kSky,   // z+
    kSky,  -kSky, -kSky, kSky,  kSky,  -kSky, -kSky, kSky,  -kSky, -kSky, -kSky, -kSky,  // z-
    kSky,  kSky,  -kSky, kSky,  -kSky, -kSky, kSky,  -kSky, kSky,  kSky,  kSky,  kSky,   // x+
    -kSky, -kSky, -kSky, -kSky, kSky,  -kSky, -kSky, kSky,  kSky,  -kSky, -kSky, kSky,   // x-
};
constexpr GLshort kSkyTexCoords[48] = {
    0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1,
    0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1,
};
// Faces in the slot order of skyTextures: +y, -y, +x, -x, +z, -z.
constexpr GLubyte kSkyFaces[6][4] = {
    {0, 1, 2, 3}, {4, 5, 6, 7}, {16, 17, 18, 19}, {20, 21, 22, 23}, {8, 9, 10, 11}, {12, 13, 14, 15},
};

constexpr GLshort kQuadTexCoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
constexpr GLfixed kUpNormals[12] = {0, 0, 65536, 0, 0, 65536, 0, 0, 65536, 0, 0, 65536};

}  // namespace

void RaceScene::Render() {
    glEnable(GL_TEXTURE_2D);
    glPushMatrix();

    const Vector3& up = GetPathUp(currentSegment);
    Fixed view[16];
    xxgluLookAtMatrixFx(view, cameraPosition.x, cameraPosition.y, cameraPosition.z,
                        cameraTarget.x, cameraTarget.y, cameraTarget.z, up.x, up.y, up.z);
    glMultMatrixx(view);

    // Set after the camera, so the direction is in world coordinates.
    glLightxv(GL_LIGHT1, GL_POSITION, kLightPosition);
    glEnable(GL_LIGHTING);
    glEnableClientState(GL_NORMAL_ARRAY);

    DrawRoad();
    car.DrawCar();

    glDisableClientState(GL_NORMAL_ARRAY);
    glDisable(GL_LIGHTING);
    DrawSkybox();
    // Translucent, so last: whatever it covers is already there to show through.
    ghost.DrawGhost();
    glPopMatrix();

    // The HUD space: 300 x 200 units, origin in the middle, +y up, whatever the
    // screen's aspect.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrthox(-9830400, 9830400, -6553600, 6553600, -65536, 65536);
    glMatrixMode(GL_MODELVIEW);
    DrawHud();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void RaceScene::DrawRoad() {
    // Across the road just before the origin, where path frame 0 lies.
    const Fixed left = profilePoints[1].x;
    const Fixed right = profilePoints[2].x;
    const GLfixed startLine[12] = {
        -65536, right, kStartLineHeight, -65536, left,  kStartLineHeight,
        0,      left,  kStartLineHeight, 0,      right, kStartLineHeight,
    };
    glBindTexture(GL_TEXTURE_2D, startLineTexture);
    // Sharp stripes only while the line is drawn; linear again afterwards.
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glVertexPointer(3, GL_FIXED, 0, startLine);
    glTexCoordPointer(2, GL_SHORT, 0, kQuadTexCoords);
    glNormalPointer(GL_FIXED, 0, kUpNormals);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

    // The road's t grows along the track, so the image repeats along the road.
    glBindTexture(GL_TEXTURE_2D, roadTexture);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    DrawMesh(trackMesh, roadTexture);
}

void RaceScene::DrawSkybox() {
    // Drawn after the world without writing depth: it fills whatever the world left
    // empty. Every face keeps the clamp-to-edge wrap of its creation, so no edge
    // picks up the opposite border.
    glDepthMask(GL_FALSE);
    glVertexPointer(3, GL_FIXED, 0, kSkyVertices);
    glTexCoordPointer(2, GL_SHORT, 0, kSkyTexCoords);
    glPushMatrix();
    glTranslatex(cameraPosition.x, cameraPosition.y, cameraPosition.z);
    glDisable(GL_BLEND);
    for (int slot = 0; slot < 6; ++slot) {
        glBindTexture(GL_TEXTURE_2D, skyTextures[slot]);
        glDrawElements(GL_TRIANGLE_FAN, 4, GL_UNSIGNED_BYTE, kSkyFaces[slot]);
    }
    glDepthMask(GL_TRUE);
    glPopMatrix();
}
