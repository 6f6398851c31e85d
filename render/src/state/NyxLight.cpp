/*
 * Sends one light's colours and position to a fixed-function GL light slot.
 */
#include "NyxLight.h"

#include <GL/gl.h>

#include "NyxColorIO.h"

void NyxLight::apply(int index) {
    GLenum const light = GL_LIGHT0 + static_cast<GLenum>(index);
    float ambient[4], diffuse[4], specular[4];
    toArray(ambient_, ambient);
    toArray(diffuse_, diffuse);
    toArray(specular_, specular);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // GL transforms a light position by the modelview matrix current at this call, so the identity
    // makes position_ count in eye space.
    glLoadIdentity();
    glEnable(light);
    glLightfv(light, GL_AMBIENT, ambient);
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightfv(light, GL_SPECULAR, specular);
    glLightfv(light, GL_POSITION, position_);
    changed_ = false;
    glPopMatrix();
}
