#version 120
// Tile noise, vertex part. The terrain draws a TIN tile with the tile's own
// coordinates on unit 0 (0 to 1 across its grid cell, u east, v north) and
// unit 0's texture matrix mapping them into the texture tile it is drawn
// with. The noise texture repeats without seams, so a whole number of its
// periods across a cell keeps the noise continuous from cell to cell.

uniform float TileRadius;  // half the grid spacing, m

varying vec2 color_coord;
varying vec2 noise_coord;
varying float noise_weight;

// Ground covered by one period of the noise texture, m: its finest channel
// then varies over about 30 m, below what the tile textures resolve close
// up.
const float noise_period = 1000.0;
// The noise fades out over this many grid spacings from the eye: further
// away the texture tiles' own detail is enough and fine noise would shimmer.
const float fade_spacings = 8.0;

void main()
{
    color_coord = (gl_TextureMatrix[0] * gl_MultiTexCoord0).xy;
    float spacing = 2.0 * TileRadius;
    float periods = max(1.0, floor(spacing / noise_period + 0.5));
    noise_coord = gl_MultiTexCoord0.xy * periods;

    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    noise_weight = clamp(1.0 - length(eye.xyz) / (fade_spacings * max(spacing, 1.0)), 0.0, 1.0);

    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
    gl_Position = gl_ProjectionMatrix * eye;
}
