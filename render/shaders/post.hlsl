// Post effect: a soft glow of the bright parts in twelve directions, and
// faint scanlines over the dark parts, every other band of `period` rows.

cbuffer Post : register(b0) {
    float2 size;  // target size in pixels
    float2 pad;
};

Texture2D scene : register(t0);
SamplerState linear_clamp : register(s0);

struct PostVertexOut {
    float4 position : SV_POSITION;
    float2 uv : TEXCOORD;
};

PostVertexOut post_vertex(uint id : SV_VertexID) {
    const float2 a = float2((id * 2) & 2, id & 2);
    PostVertexOut output;
    output.position = float4(2.0 * a.x - 1.0, 1.0 - 2.0 * a.y, 0.0, 1.0);
    output.uv = a;
    return output;
}

float3 scene_at(float2 uv) {
    return scene.SampleLevel(linear_clamp, uv, 0.0).rgb;
}

float4 post_pixel(PostVertexOut input) : SV_TARGET {
    const float2 t = input.uv;
    float3 glow = float3(0.0, 0.0, 0.0);
    [unroll] for (int k = 0; k < 12; ++k) {
        const float angle = radians(30.0 * k);
        const float2 e = float2(cos(angle), sin(angle));
        glow += max(scene_at(t + 2.0 * e / size) + 0.6 * scene_at(t + 5.0 * e / size) - 0.35, 0.0);
    }
    const float3 centre = scene_at(t);
    const float3 colour = centre + 0.0375 * glow;
    const float dark = 1.0 - saturate(8.0 * dot(centre, float3(0.299, 0.587, 0.114)));
    // round is to nearest even: 900 rows give 2.5 and a period of 2.
    const float period = max(round(size.y / 360.0), 2.0);
    const float row = floor(input.position.y / period);
    const float add = fmod(row, 2.0) < 0.5 ? 0.035 : 0.0;  // row is never negative
    return float4(saturate(colour + add * dark), 1.0);
}
