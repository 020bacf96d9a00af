// Decals: black shadows whose strength is the image's alpha times the
// vertex's.

cbuffer Camera : register(b0) {
    float4x4 view_proj;
};

Texture2D image : register(t0);
SamplerState image_sampler : register(s0);

struct DecalVertexIn {
    float3 position : POSITION;
    float2 uv : TEXCOORD;
    float alpha : ALPHA;
};

struct DecalVertexOut {
    float4 position : SV_POSITION;
    float2 uv : TEXCOORD;
    float alpha : ALPHA;
};

DecalVertexOut decal_vertex(DecalVertexIn input) {
    DecalVertexOut output;
    output.position = mul(view_proj, float4(input.position, 1.0));
    output.uv = input.uv;
    output.alpha = input.alpha;
    return output;
}

float4 decal_pixel(DecalVertexOut input) : SV_TARGET {
    return float4(0.0, 0.0, 0.0, image.Sample(image_sampler, input.uv).a * input.alpha);
}
