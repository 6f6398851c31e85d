#version 120
// Tile noise, fragment part: the tile texture modulated by the current
// colour, as fixed-function drawing does, its brightness varied by the
// noise. The noise texture holds one octave per channel, each in 0 to its
// amplitude: red 0.5 at 4 periods across the texture, green 0.25 at 8, blue
// 0.125 at 16, alpha 0.625 at 32.

uniform sampler2D ColorTex;
uniform sampler2D NoiseTex;

varying vec2 color_coord;
varying vec2 noise_coord;
varying float noise_weight;

// Brightness change at the noise's extremes (about +-0.5).
const float strength = 0.8;

void main()
{
    vec4 color = texture2D(ColorTex, color_coord) * gl_Color;
    vec4 n = texture2D(NoiseTex, noise_coord);
    // Each octave about its mean; alpha scaled so that the amplitudes
    // halve from octave to octave.
    float noise = (n.r - 0.25) + (n.g - 0.125) + (n.b - 0.0625) + 0.1 * (n.a - 0.3125);
    color.rgb *= 1.0 + strength * noise_weight * noise;
    gl_FragColor = color;
}
