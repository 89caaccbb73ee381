#version 440

// One program per picture layout and transfer, built from this source with the defines of the
// build (see CMakeLists.txt): a picture's program does only what its format needs, with no
// branch at run time. Planar Y'CbCr (8 or 16 bits, any chroma subsampling; ALPHA: a fourth
// plane), motion pictures (MOTION: green, red and blue stacked in one luma plane) and converted
// images (RGBA), to SDR display colours. PQ and HLG are tone-mapped exactly as the CPU converter
// does; PRIMARIES_2020 maps BT.2020 primaries into BT.709.

layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    mat4 colorMatrix; // rgb = (colorMatrix * vec4(y, cb, cr, 1)).rgb; [3][3] scales the alpha samples
    float qt_Opacity;
    float motionRows; // rows of one third of a motion picture
};

layout(binding = 1) uniform sampler2D planeY;
#if !defined(MOTION) && !defined(RGBA)
layout(binding = 2) uniform sampler2D planeCb;
layout(binding = 3) uniform sampler2D planeCr;
#endif
#ifdef ALPHA
layout(binding = 4) uniform sampler2D planeA;
#endif

#if defined(PQ) || defined(HLG)
const float referenceWhite = 203.0;
const float peakWhite = 1000.0;
const float knee = 0.75;

vec3 srgbEncode(vec3 v)
{
    v = clamp(v, 0.0, 1.0);
    vec3 low = 12.92 * v;
    vec3 high = 1.055 * pow(v, vec3(1.0 / 2.4)) - 0.055;
    return mix(high, low, vec3(lessThanEqual(v, vec3(0.0031308))));
}

float rollOff(float light)
{
    float x = (light - knee) / (1.0 - knee);
    float xw = (peakWhite / referenceWhite - knee) / (1.0 - knee);
    return min(1.0, knee + (1.0 - knee) * x * (1.0 + x / (xw * xw)) / (1.0 + x));
}
#endif

#ifdef PQ
vec3 toLight(vec3 e)
{
    const float m1 = 0.1593017578125, m2 = 78.84375;
    const float c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    vec3 p = pow(clamp(e, 0.0, 1.0), vec3(1.0 / m2));
    return 10000.0 * pow(max(p - c1, vec3(0.0)) / (c2 - c3 * p), vec3(1.0 / m1)) / referenceWhite;
}
#endif

#ifdef HLG
vec3 toLight(vec3 e)
{
    const float a = 0.17883277, b = 0.28466892, c = 0.55991073;
    e = clamp(e, 0.0, 1.0);
    vec3 low = e * e / 3.0;
    vec3 high = (exp((e - c) / a) + b) / 12.0;
    vec3 scene = mix(low, high, step(vec3(0.5), e)); // both halves meet at 0.5
    float ys = dot(scene, vec3(0.2627, 0.6780, 0.0593));
    return scene * (peakWhite * pow(max(ys, 1e-6), 0.2) / referenceWhite);
}
#endif

#ifdef PRIMARIES_2020
const mat3 bt2020To709 = mat3(1.6605, -0.1246, -0.0182,
                              -0.5876, 1.1329, -0.1006,
                              -0.0728, -0.0083, 1.1187);
#endif

vec3 mapToDisplay(vec3 rgb)
{
#if defined(PQ) || defined(HLG)
    vec3 light = toLight(rgb);
    float brightest = max(light.r, max(light.g, light.b));
    if (brightest > knee)
        light *= rollOff(brightest) / brightest;
#ifdef PRIMARIES_2020
    light = bt2020To709 * light;
#endif
    return srgbEncode(light);
#elif defined(PRIMARIES_2020)
    vec3 light = bt2020To709 * pow(clamp(rgb, 0.0, 1.0), vec3(2.4));
    return pow(clamp(light, 0.0, 1.0), vec3(1.0 / 2.4));
#else
    return rgb;
#endif
}

void main()
{
#if defined(MOTION)
    // Keep each third's samples inside its own third.
    float y = clamp(texCoord.y, 0.5 / motionRows, 1.0 - 0.5 / motionRows) / 3.0;
    float g = texture(planeY, vec2(texCoord.x, y)).r;
    float r = texture(planeY, vec2(texCoord.x, y + 1.0 / 3.0)).r;
    float b = texture(planeY, vec2(texCoord.x, y + 2.0 / 3.0)).r;
    fragColor = vec4(clamp(vec3(r, g, b), 0.0, 1.0), 1.0) * qt_Opacity;
#elif defined(RGBA)
    vec4 color = texture(planeY, texCoord); // straight alpha
    fragColor = vec4(color.rgb * color.a, color.a) * qt_Opacity;
#else
    vec4 yuv = vec4(texture(planeY, texCoord).r, texture(planeCb, texCoord).r, texture(planeCr, texCoord).r, 1.0);
    vec3 rgb = clamp(mapToDisplay((colorMatrix * yuv).rgb), 0.0, 1.0);
#ifdef ALPHA
    float a = clamp(texture(planeA, texCoord).r * colorMatrix[3][3], 0.0, 1.0);
    fragColor = vec4(rgb * a, a) * qt_Opacity;
#else
    fragColor = vec4(rgb, 1.0) * qt_Opacity;
#endif
#endif
}
