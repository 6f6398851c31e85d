#include "NyxGaugeFaces.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KbxRef.h"
#include "NyxFont.h"
#include "NyxPBuffer.h"

namespace {

constexpr double pi = std::numbers::pi;
float const white[4] = {0.95f, 0.95f, 0.95f, 1};
float const dial[4] = {0.08f, 0.08f, 0.09f, 1};
float const bezel[4] = {0.18f, 0.18f, 0.19f, 1};

// Drawing coordinates: pixels, origin lower left, y up. Dial angles in
// degrees clockwise from the top, about the picture's centre.
struct Dial {
    float cx, cy, r;  // centre and radius of the dial, pixels
    float x(double deg, double f) const { return cx + float(f * r * std::sin(deg * pi / 180)); }
    float y(double deg, double f) const { return cy + float(f * r * std::cos(deg * pi / 180)); }
};

Dial dialOf(int w, int h) { return {w / 2.0f, h / 2.0f, 0.48f * float(std::min(w, h))}; }

void disc(float cx, float cy, float r, float const colour[4]) {
    glColor4fv(colour);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(cx, cy);
    for (int i = 0; i <= 96; ++i)
        glVertex2f(cx + r * float(std::cos(2 * pi * i / 96)), cy + r * float(std::sin(2 * pi * i / 96)));
    glEnd();
}

// Stroke widths are given for a dial of 512 pixels; this scales them to
// the dial at hand.
float strokes(Dial const& d) { return d.r / (0.48f * 512); }

// A radial mark from f0 to f1 of the radius, width pixels wide (on a dial
// of 512).
void tick(Dial const& d, double deg, double f0, double f1, float width) {
    width *= strokes(d);
    double const a = deg * pi / 180;
    float const ux = float(std::cos(a)) * width / 2, uy = float(-std::sin(a)) * width / 2;
    glColor4fv(white);
    glBegin(GL_QUADS);
    glVertex2f(d.x(deg, f0) - ux, d.y(deg, f0) - uy);
    glVertex2f(d.x(deg, f0) + ux, d.y(deg, f0) + uy);
    glVertex2f(d.x(deg, f1) + ux, d.y(deg, f1) + uy);
    glVertex2f(d.x(deg, f1) - ux, d.y(deg, f1) - uy);
    glEnd();
}

// Text centred on (x, y).
void label(NyxFont& font, std::string const& text, float x, float y, float const colour[4] = white) {
    float box[6];
    font.getBBox(text, box);
    glColor4fv(colour);
    font.output(x - (box[0] + box[3]) / 2, y - (box[1] + box[4]) / 2, text);
}

void dialLabel(NyxFont& font, Dial const& d, double deg, double f, std::string const& text) {
    label(font, text, d.x(deg, f), d.y(deg, f));
}

void airspeed(NyxFont& font, int w, int h) {
    Dial const d = dialOf(w, h);
    disc(d.cx, d.cy, d.r, dial);
    for (int v = 0; v <= 250; v += 10) tick(d, v * 1.2, v % 50 == 0 ? 0.78 : 0.86, 0.98, v % 50 == 0 ? 5.0f : 3.0f);
    font.setSize(int(0.1f * d.r));
    for (int v = 20; v <= 240; v += 20) dialLabel(font, d, v * 1.2, 0.64, std::to_string(v));
    dialLabel(font, d, 0, 0.64, "0");
    font.setSize(int(0.08f * d.r));
    label(font, "km/h", d.cx, d.cy - 0.3f * d.r);
}

void altimeter(NyxFont& font, int w, int h) {
    Dial const d = dialOf(w, h);
    disc(d.cx, d.cy, d.r, dial);
    for (int k = 0; k < 50; ++k) tick(d, k * 7.2, k % 5 == 0 ? 0.8 : 0.88, 0.98, k % 5 == 0 ? 5.0f : 3.0f);
    font.setSize(int(0.16f * d.r));
    for (int k = 0; k < 10; ++k) dialLabel(font, d, k * 36.0, 0.64, std::to_string(k));
    font.setSize(int(0.08f * d.r));
    label(font, "ALT", d.cx, d.cy + 0.3f * d.r);
}

void fuel(NyxFont& font, int w, int h) {
    Dial const d = dialOf(w, h);
    disc(d.cx, d.cy, d.r, dial);
    for (int k = 0; k <= 4; ++k) tick(d, -60 + 30.0 * k, k % 2 == 0 ? 0.74 : 0.84, 0.98, 5.0f);
    font.setSize(int(0.16f * d.r));
    dialLabel(font, d, -60, 0.56, "E");
    dialLabel(font, d, 0, 0.56, "1/2");
    dialLabel(font, d, 60, 0.56, "F");
    font.setSize(int(0.1f * d.r));
    label(font, "FUEL", d.cx, d.cy - 0.35f * d.r);
}

void gmeter(NyxFont& font, int w, int h) {
    Dial const d = dialOf(w, h);
    disc(d.cx, d.cy, d.r, dial);
    for (int g2 = -8; g2 <= 16; ++g2) tick(d, -150 + 12.5 * (g2 + 8), g2 % 2 == 0 ? 0.8 : 0.88, 0.98, 4.0f);
    font.setSize(int(0.12f * d.r));
    for (int g = -4; g <= 8; ++g) dialLabel(font, d, -150 + 25.0 * (g + 4), 0.66, std::to_string(g));
    font.setSize(int(0.1f * d.r));
    label(font, "G", d.cx, d.cy - 0.35f * d.r);
}

// Zero at nine o'clock, climb clockwise up to +5 m/s, sink down to -5, 34
// degrees a metre per second.
void variometer(NyxFont& font, int w, int h) {
    Dial const d = dialOf(w, h);
    disc(d.cx, d.cy, d.r, dial);
    for (int v2 = -10; v2 <= 10; ++v2) tick(d, -90 + 17.0 * v2, v2 % 2 == 0 ? 0.78 : 0.86, 0.98, v2 == 0 ? 6.0f : 4.0f);
    font.setSize(int(0.14f * d.r));
    for (int v = -5; v <= 5; ++v) dialLabel(font, d, -90 + 34.0 * v, 0.64, std::to_string(v < 0 ? -v : v));
    font.setSize(int(0.08f * d.r));
    label(font, "m/s", d.cx + 0.25f * d.r, d.cy);
    label(font, "UP", d.cx - 0.2f * d.r, d.cy + 0.3f * d.r);
    label(font, "DOWN", d.cx - 0.2f * d.r, d.cy - 0.3f * d.r);
}

// Marks for the needle at half deflection either way (a turn in two
// minutes when a full one is a turn in one), and the ball's curved tube
// below the centre with the two lines the ball sits between in balanced
// flight.
void turnSlip(NyxFont& font, int w, int h) {
    Dial const d = dialOf(w, h);
    disc(d.cx, d.cy, d.r, dial);
    tick(d, 0, 0.8, 0.98, 6.0f);
    for (double a : {-22.5, 22.5}) tick(d, a, 0.72, 0.98, 10.0f);
    font.setSize(int(0.16f * d.r));
    dialLabel(font, d, -30, 0.6, "L");
    dialLabel(font, d, 30, 0.6, "R");
    float const tube[4] = {0.75f, 0.78f, 0.72f, 1};
    double const inner = 0.3 / 0.48 - 0.1, outer = 0.3 / 0.48 + 0.1;
    glColor4fv(tube);
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= 32; ++i) {
        double const a = 180 - 28 + 56.0 * i / 32;
        glVertex2f(d.x(a, inner), d.y(a, inner));
        glVertex2f(d.x(a, outer), d.y(a, outer));
    }
    glEnd();
    glLineWidth(std::max(1.0f, 3 * strokes(d)));
    glColor4fv(dial);
    glBegin(GL_LINES);
    for (double a : {180 - 10.0, 180 + 10.0}) {
        glVertex2f(d.x(a, inner), d.y(a, inner));
        glVertex2f(d.x(a, outer), d.y(a, outer));
    }
    glEnd();
    glLineWidth(1);
    font.setSize(int(0.08f * d.r));
    label(font, "2 MIN", d.cx, d.cy + 0.3f * d.r);
}

// A band along the dial from deg0 to deg1 between f0 and f1 of the radius.
void arc(Dial const& d, double deg0, double deg1, double f0, double f1, float const colour[4]) {
    glColor4fv(colour);
    glBegin(GL_QUAD_STRIP);
    int const n = 24;
    for (int i = 0; i <= n; ++i) {
        double const a = deg0 + (deg1 - deg0) * i / n;
        glVertex2f(d.x(a, f0), d.y(a, f0));
        glVertex2f(d.x(a, f1), d.y(a, f1));
    }
    glEnd();
}

float const green[4] = {0.1f, 0.7f, 0.2f, 1};
float const red[4] = {0.9f, 0.1f, 0.08f, 1};

// 0 to 3500 rpm over 270 degrees from -135; the piston tug's range
// (2000-2700 rpm) in green, its limit in red.
void tachometer(NyxFont& font, int w, int h) {
    Dial const d = dialOf(w, h);
    disc(d.cx, d.cy, d.r, dial);
    auto deg = [](double rpm) { return -135 + rpm * 270 / 3500; };
    arc(d, deg(2000), deg(2700), 0.9, 0.98, green);
    for (int rpm = 0; rpm <= 3500; rpm += 100)
        tick(d, deg(rpm), rpm % 500 == 0 ? 0.78 : 0.86, 0.98, rpm % 500 == 0 ? 5.0f : 3.0f);
    font.setSize(int(0.14f * d.r));
    for (int k = 0; k <= 35; k += 5) dialLabel(font, d, deg(k * 100), 0.62, std::to_string(k));
    font.setSize(int(0.08f * d.r));
    label(font, "RPM x100", d.cx, d.cy - 0.3f * d.r);
    double const limit = deg(2700), a = limit * pi / 180;
    float const ux = float(std::cos(a)) * 3 * strokes(d), uy = float(-std::sin(a)) * 3 * strokes(d);
    glColor4fv(red);
    glBegin(GL_QUADS);
    glVertex2f(d.x(limit, 0.76) - ux, d.y(limit, 0.76) - uy);
    glVertex2f(d.x(limit, 0.76) + ux, d.y(limit, 0.76) + uy);
    glVertex2f(d.x(limit, 0.98) + ux, d.y(limit, 0.98) + uy);
    glVertex2f(d.x(limit, 0.98) - ux, d.y(limit, 0.98) - uy);
    glEnd();
}

// 40 to 120 degrees Celsius from -60 to +60 degrees, the normal range
// (60-100) in green.
void oilTemp(NyxFont& font, int w, int h) {
    Dial const d = dialOf(w, h);
    disc(d.cx, d.cy, d.r, dial);
    auto deg = [](double c) { return -60 + (c - 40) * 120 / 80; };
    arc(d, deg(60), deg(100), 0.88, 0.98, green);
    for (int c = 40; c <= 120; c += 10) tick(d, deg(c), c % 40 == 0 ? 0.74 : 0.84, 0.98, 5.0f);
    font.setSize(int(0.16f * d.r));
    for (int c : {40, 80, 120}) dialLabel(font, d, deg(c), 0.56, std::to_string(c));
    font.setSize(int(0.1f * d.r));
    label(font, "OIL C", d.cx, d.cy - 0.35f * d.r);
}

// The bezel ring round the card's window (the model cuts the window out),
// with bank marks.
void attitude(NyxFont&, int w, int h) {
    Dial const d = dialOf(w, h);
    disc(d.cx, d.cy, d.r, bezel);
    for (int a : {-60, -30, -20, -10, 0, 10, 20, 30, 60}) tick(d, a, 0.88, 0.98, a == 0 ? 6.0f : 3.0f);
}

// The square bezel round the card's window (the model cuts the window
// out and puts the lubber line in front).
void compassFace(NyxFont& font, int w, int h) {
    glColor4fv(bezel);
    glRectf(0, 0, float(w), float(h));
    font.setSize(int(0.08f * h));
    label(font, "COMPASS", 0.5f * w, 0.18f * h);
}

// The card's strip, wrapped round the drum: s = 1 - heading / 360, so that
// lower headings lie to the right of the lubber line.
void compassCard(NyxFont& font, int w, int h) {
    glColor4fv(dial);
    glRectf(0, 0, float(w), float(h));
    static char const* const names[12] = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
    font.setSize(int(0.3f * h));
    for (int hd = 0; hd <= 360; hd += 5) {
        float const x = float(w) * (1 - hd / 360.0f);
        float const len = hd % 30 == 0 ? 0.3f : hd % 10 == 0 ? 0.2f : 0.12f;
        glColor4fv(white);
        float const half = 1.5f * float(w) / 1024;
        glRectf(x - half, 0, x + half, len * h);
        if (hd % 30 == 0) label(font, names[(hd / 30) % 12], x, 0.62f * h);
    }
}

}  // namespace

std::vector<NyxGaugeFaces::Picture> const& NyxGaugeFaces::pictures() {
    // Drawn at about the size they are shown: a dock unit is a fifth of
    // the window's width, some 200 to 260 pixels; larger pictures only
    // cost texture reads.
    static std::vector<Picture> const list = {
        {"airspeed_face.png", 256, 256, airspeed},     {"altimeter_face.png", 256, 256, altimeter},
        {"attitude_face.png", 256, 256, attitude},     {"compass_face.png", 256, 256, compassFace},
        {"compass_card.png", 512, 64, compassCard},    {"fuel_face.png", 256, 256, fuel},
        {"gmeter_face.png", 256, 256, gmeter},         {"variometer_face.png", 256, 256, variometer},
        {"turnslip_face.png", 256, 256, turnSlip},     {"tachometer_face.png", 256, 256, tachometer},
        {"oiltemp_face.png", 256, 256, oilTemp},
    };
    return list;
}

bool NyxGaugeFaces::render(Picture const& picture, NyxFont& font, NyxImage& image) {
    KbxRef<NyxPBuffer> surface = new NyxPBuffer(picture.width, picture.height, NyxPBuffer::ALPHA);
    if (!surface->initialize(false, true)) return false;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    if (!surface->enable()) {
        surface->disable();
        glPopAttrib();
        return false;
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, picture.width, 0, picture.height);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    picture.draw(font, picture.width, picture.height);
    std::vector<unsigned char> pixels(static_cast<size_t>(picture.width) * picture.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    surface->disable();
    glPopAttrib();
    image = NyxImage(std::move(pixels), picture.width, picture.height, NyxImage::RGBA_32);
    return true;
}
