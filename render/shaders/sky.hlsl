// Sky: one full-screen triangle on the far plane; each pixel's view
// direction picks a face of the six-layer array and a point on it.

cbuffer Sky : register(b0) {
    float4x4 inverse_view_proj;
    float2 inset;  // half a texel of the faces' shorter side
    float2 _pad;
    float4 tint;
};

Texture2DArray faces : register(t0);
SamplerState face_sampler : register(s0);

struct SkyVertexOut {
    float4 position : SV_POSITION;
    float3 direction : TEXCOORD;  // far minus near point, not normalised
};

SkyVertexOut sky_vertex(uint id : SV_VertexID) {
    const float2 a = float2((id * 2) & 2, id & 2);
    const float2 p = float2(2.0 * a.x - 1.0, 2.0 * a.y - 1.0);
    const float4 near_point = mul(inverse_view_proj, float4(p, 0.0, 1.0));
    const float4 far_point = mul(inverse_view_proj, float4(p, 1.0, 1.0));
    SkyVertexOut output;
    output.position = float4(p, 1.0, 1.0);
    output.direction = far_point.xyz / far_point.w - near_point.xyz / near_point.w;
    return output;
}

float4 sky_pixel(SkyVertexOut input) : SV_TARGET {
    const float3 d = input.direction;
    const float3 m = abs(d);
    float layer;
    float2 ab;
    if (m.x >= m.y && m.x >= m.z) {
        if (d.x > 0.0) { layer = 0.0; ab = float2(-d.y, d.z) / m.x; }
        else           { layer = 2.0; ab = float2(d.y, d.z) / m.x; }
    } else if (m.y >= m.z) {
        if (d.y > 0.0) { layer = 1.0; ab = float2(d.x, d.z) / m.y; }
        else           { layer = 3.0; ab = float2(-d.x, d.z) / m.y; }
    } else {
        if (d.z > 0.0) { layer = 4.0; ab = float2(-d.y, -d.x) / m.z; }
        else           { layer = 5.0; ab = float2(-d.y, d.x) / m.z; }
    }
    const float2 uv = clamp(float2(0.5 + ab.x / 2.0, 0.5 - ab.y / 2.0), inset, 1.0 - inset);
    const float4 texel = faces.SampleLevel(face_sampler, float3(uv, layer), 0.0);
    return float4(texel.rgb * tint.rgb, 1.0);
}
