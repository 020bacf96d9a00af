// Models: skins lit by the fixed light, a bright mode that tints the opaque
// texels, and an outline pass that pushes the silhouette out along the
// normal in clip space and draws it black.

cbuffer Camera : register(b0) {
    float4x4 view_proj;
    float4 bright;   // red, green, blue, flag
    float4 outline;  // x offset, y offset (clip units), outline pass flag, darkness
};

Texture2D skin : register(t0);
SamplerState skin_sampler : register(s0);

static const float3 light_direction = float3(0.30304575, 0.50507629, 0.80812204);  // normalize(3, 5, 8)

struct ModelVertexIn {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD;
};

struct ModelVertexOut {
    float4 position : SV_POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD;
};

ModelVertexOut model_vertex(ModelVertexIn input) {
    const float4 c = mul(view_proj, float4(input.position, 1.0));
    const float2 q = mul(view_proj, float4(input.normal, 0.0)).xy;
    const float len = length(q);
    float2 xy = c.xy;
    if (outline.z > 0.5 && len > 0.000001) {
        xy = c.xy + (q / len) * outline.xy * c.w;
    }
    ModelVertexOut output;
    output.position = float4(xy, c.z, c.w);
    output.normal = input.normal;
    output.uv = input.uv;
    return output;
}

float4 model_pixel(ModelVertexOut input) : SV_TARGET {
    const float4 k = skin.Sample(skin_sampler, input.uv);
    if (outline.z > 0.5) {
        if (bright.w < 0.5 && k.a < 0.5) discard;
        return float4(0.0, 0.0, 0.0, 1.0);
    }
    if (bright.w > 0.5) {
        const float3 colour = k.a >= 0.5 ? k.rgb * bright.rgb : k.rgb;
        return float4(colour * (1.0 - outline.w), 1.0);
    }
    if (k.a < 0.5) discard;
    const float light = max(dot(normalize(input.normal), light_direction), 0.0) * 0.45 + 0.65;
    return float4(k.rgb * light * (1.0 - outline.w), 1.0);
}
