#version 440

// Planar Y'CbCr (8 or 16 bits, any chroma subsampling, optional alpha), motion pictures (green,
// red and blue stacked in one luma plane) and converted BGRA images, to SDR display colours.
// PQ and HLG are tone-mapped exactly as the CPU converter does.

layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    mat4 colorMatrix; // rgb = (colorMatrix * vec4(y, cb, cr, 1)).rgb; [3][3] scales the alpha samples
    float qt_Opacity;
    int layout_;      // 0 planar, 1 motion, 2 rgba
    int transfer;     // 0 sdr, 1 pq, 2 hlg
    int bt2020;       // BT.2020 primaries
    int hasAlpha;
    float motionRows; // rows of one third of a motion picture
};

layout(binding = 1) uniform sampler2D planeY;
layout(binding = 2) uniform sampler2D planeCb;
layout(binding = 3) uniform sampler2D planeCr;
layout(binding = 4) uniform sampler2D planeA;

const float referenceWhite = 203.0;
const float peakWhite = 1000.0;
const float knee = 0.75;

vec3 pqToNits(vec3 e)
{
    const float m1 = 0.1593017578125, m2 = 78.84375;
    const float c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    vec3 p = pow(clamp(e, 0.0, 1.0), vec3(1.0 / m2));
    return 10000.0 * pow(max(p - c1, vec3(0.0)) / (c2 - c3 * p), vec3(1.0 / m1));
}

vec3 hlgToScene(vec3 e)
{
    const float a = 0.17883277, b = 0.28466892, c = 0.55991073;
    e = clamp(e, 0.0, 1.0);
    vec3 low = e * e / 3.0;
    vec3 high = (exp((e - c) / a) + b) / 12.0;
    return mix(low, high, step(vec3(0.5), e)); // both halves meet at 0.5
}

float rollOff(float light)
{
    if (light <= knee)
        return light;
    float x = (light - knee) / (1.0 - knee);
    float xw = (peakWhite / referenceWhite - knee) / (1.0 - knee);
    return min(1.0, knee + (1.0 - knee) * x * (1.0 + x / (xw * xw)) / (1.0 + x));
}

vec3 srgbEncode(vec3 v)
{
    v = clamp(v, 0.0, 1.0);
    vec3 low = 12.92 * v;
    vec3 high = 1.055 * pow(v, vec3(1.0 / 2.4)) - 0.055;
    return mix(high, low, vec3(lessThanEqual(v, vec3(0.0031308))));
}

const mat3 bt2020To709 = mat3(1.6605, -0.1246, -0.0182,
                              -0.5876, 1.1329, -0.1006,
                              -0.0728, -0.0083, 1.1187);

vec3 mapToDisplay(vec3 rgb)
{
    if (transfer == 0) {
        if (bt2020 == 0)
            return rgb;
        vec3 light = bt2020To709 * pow(clamp(rgb, 0.0, 1.0), vec3(2.4));
        return pow(clamp(light, 0.0, 1.0), vec3(1.0 / 2.4));
    }
    vec3 light;
    if (transfer == 1) {
        light = pqToNits(rgb) / referenceWhite;
    } else {
        vec3 scene = hlgToScene(rgb);
        float ys = dot(scene, vec3(0.2627, 0.6780, 0.0593));
        light = scene * (peakWhite * pow(max(ys, 1e-6), 0.2) / referenceWhite);
    }
    float brightest = max(light.r, max(light.g, light.b));
    if (brightest > knee)
        light *= rollOff(brightest) / brightest;
    if (bt2020 != 0)
        light = bt2020To709 * light;
    return srgbEncode(light);
}

void main()
{
    vec4 color;
    if (layout_ == 1) {
        // Keep each third's samples inside its own third.
        float rows = motionRows;
        float y = clamp(texCoord.y, 0.5 / rows, 1.0 - 0.5 / rows) / 3.0;
        float g = texture(planeY, vec2(texCoord.x, y)).r;
        float r = texture(planeY, vec2(texCoord.x, y + 1.0 / 3.0)).r;
        float b = texture(planeY, vec2(texCoord.x, y + 2.0 / 3.0)).r;
        color = vec4(r, g, b, 1.0);
    } else if (layout_ == 2) {
        color = texture(planeY, texCoord); // straight alpha
    } else {
        vec4 yuv = vec4(texture(planeY, texCoord).r, texture(planeCb, texCoord).r, texture(planeCr, texCoord).r, 1.0);
        vec3 rgb = (colorMatrix * yuv).rgb;
        float a = hasAlpha != 0 ? clamp(texture(planeA, texCoord).r * colorMatrix[3][3], 0.0, 1.0) : 1.0;
        color = vec4(mapToDisplay(rgb), a);
    }
    color.rgb = clamp(color.rgb, 0.0, 1.0);
    fragColor = vec4(color.rgb * color.a, color.a) * qt_Opacity;
}
