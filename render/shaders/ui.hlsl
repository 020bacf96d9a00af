// UI: meshes in points (origin top left, y down) textured and tinted by
// their vertex colour in all four channels.

cbuffer Screen : register(b0) {
    float2 screen_size_points;
    float2 _pad;
};

Texture2D tex : register(t0);
SamplerState samp : register(s0);

struct UiVertexIn {
    float2 position : POSITION;
    float2 uv : TEXCOORD;
    float4 colour : COLOR;
};

struct UiVertexOut {
    float4 position : SV_POSITION;
    float2 uv : TEXCOORD;
    float4 colour : COLOR;
};

UiVertexOut ui_vertex(UiVertexIn input) {
    UiVertexOut output;
    output.position = float4(2.0 * input.position.x / screen_size_points.x - 1.0,
                             1.0 - 2.0 * input.position.y / screen_size_points.y, 0.0, 1.0);
    output.uv = input.uv;
    output.colour = input.colour;
    return output;
}

float4 ui_pixel(UiVertexOut input) : SV_TARGET {
    return tex.Sample(samp, input.uv) * input.colour;
}
