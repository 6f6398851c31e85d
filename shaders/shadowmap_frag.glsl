#version 120
// Shadowed drawing, fragment part: the light's share of the colour counts
// only where the fragment is no deeper than the shadow map says the nearest
// surface to the light is.

uniform sampler2DShadow ShadowMap;

varying vec4 shadow_coord;
varying float diffuse;

void main()
{
    // A small offset keeps lit surfaces from shadowing themselves.
    vec4 coord = shadow_coord;
    coord.z -= 0.002 * coord.w;
    float lit = shadow2DProj(ShadowMap, coord).r;
    // Outside the map there is no caster.
    vec2 st = coord.xy / coord.w;
    if (coord.w <= 0.0 || st.x < 0.0 || st.x > 1.0 || st.y < 0.0 || st.y > 1.0)
        lit = 1.0;

    float light = 0.35 + 0.65 * diffuse * lit;
    gl_FragColor = vec4(gl_Color.rgb * light, gl_Color.a);
}
