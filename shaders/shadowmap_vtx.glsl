#version 120
// Shadowed drawing, vertex part: the colour lit by the directional light 0
// and the vertex's place in the shadow map. The scene puts the map on
// texture unit 2 and, as that unit's texture matrix, the mapping from eye
// coordinates to shadow-map coordinates.

varying vec4 shadow_coord;
varying float diffuse;

void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    shadow_coord = gl_TextureMatrix[2] * eye;

    vec3 normal = normalize(gl_NormalMatrix * gl_Normal);
    vec3 to_light = normalize(gl_LightSource[0].position.xyz);
    diffuse = max(dot(normal, to_light), 0.0);

    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
    gl_Position = gl_ProjectionMatrix * eye;
}
