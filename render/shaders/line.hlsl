// Lines: each segment is a quad whose corners move sideways by half the
// line width in pixels, the same at any depth.

cbuffer Camera : register(b0) {
    float4x4 view_proj;
    float4 screen;  // half target width, half target height (pixels), half line width (pixels), 0
};

struct LineVertexIn {
    float3 position : POSITION;
    float3 other : OTHER;  // the segment's other end
    float side : SIDE;     // -1 or +1
    float4 colour : COLOR;
};

struct LineVertexOut {
    float4 position : SV_POSITION;
    float4 colour : COLOR;
};

LineVertexOut line_vertex(LineVertexIn input) {
    const float4 c = mul(view_proj, float4(input.position, 1.0));
    const float4 o = mul(view_proj, float4(input.other, 1.0));
    float2 d = (o.xy / o.w - c.xy / c.w) * screen.xy;
    const float len = length(d);
    if (len > 0.000001) {
        d = d / len;
    } else {
        d = float2(1.0, 0.0);  // both ends on one point: a quad without length
    }
    const float2 offset = float2(-d.y, d.x) * input.side * screen.z / screen.xy;
    LineVertexOut output;
    output.position = float4(c.xy + offset * c.w, c.z, c.w);
    output.colour = input.colour;
    return output;
}

float4 line_pixel(LineVertexOut input) : SV_TARGET {
    return input.colour;
}
