// World: the map's faces with an optional floor or wall image projected
// from the world position, lit by the lightmap, the vertex colour, or drawn
// as a procedural grid (layer -2) with 64- and 512-unit cells; floor and
// wall tints when textured.
//
// The constants below say which paths a draw can take; the renderer links
// one program per combination its frames need, so the driver drops every
// image, lightmap and grid computation the look does not use. With all of
// them true (their defaults) the program does the full work, testing only
// the Camera flags and the vertex's layer.

cbuffer Camera : register(b0) {
    float4x4 view_proj;
    float vertex_light;
    float textured;
    float repeats;
    float _pad;
    float floor_image;
    float wall_image;
    float2 _pad2;
    float4 floor_tint;
    float4 wall_tint;
};

Texture2DArray lightmaps : register(t0);
Texture2D floor_tex : register(t1);
Texture2D wall_tex : register(t2);
SamplerState lightmap_sampler : register(s0);
SamplerState repeat_sampler : register(s1);

[[vk::constant_id(0)]] const bool may_floor_image = true;    // textured with a floor image
[[vk::constant_id(1)]] const bool may_wall_image = true;     // textured with a wall image
[[vk::constant_id(2)]] const bool may_lightmap = true;       // lightmapped faces, vertex light off
[[vk::constant_id(3)]] const bool may_grid = true;           // procedural grid faces
[[vk::constant_id(4)]] const bool may_vertex_colour = true;  // faces lit by their vertex colour

static const float3 light_direction = float3(0.30304575, 0.50507629, 0.80812204);  // normalize(3, 5, 8)

struct WorldVertexIn {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float3 uv_layer : TEXCOORD;  // lightmap u, v, layer (-1 vertex light, -2 grid)
    float3 colour : COLOR;
};

struct WorldVertexOut {
    float4 position : SV_POSITION;
    float3 world : WORLDPOS;
    float3 normal : NORMAL;
    float3 uv_layer : TEXCOORD;
    float3 colour : COLOR;
};

WorldVertexOut world_vertex(WorldVertexIn input) {
    WorldVertexOut output;
    output.position = mul(view_proj, float4(input.position, 1.0));
    output.world = input.position;
    output.normal = input.normal;
    output.uv_layer = input.uv_layer;
    output.colour = input.colour;
    return output;
}

// Light above 1 keeps its hue: the whole colour is scaled down instead.
float3 hue_kept(float3 m) {
    const float largest = max(m.r, max(m.g, m.b));
    return largest > 1.0 ? m / largest : m;
}

// Distance in pixels to the nearest cell border of one coordinate given in
// cells, with that coordinate's screen derivatives.
float border_pixels(float cells, float2 derivatives) {
    const float distance = abs(cells - round(cells));
    return distance / (abs(derivatives.x) + abs(derivatives.y));
}

float4 world_pixel(WorldVertexOut input) : SV_TARGET {
    const float3 p = input.world;
    const float3 n = normalize(input.normal);
    const float layer = input.uv_layer.z;
    const bool is_floor = n.z >= 0.7;

    // Planar image coordinates and every derivative come first, outside
    // any branch, where they are defined.
    float2 st;
    if (abs(n.z) > 0.7) {
        st = float2(p.x, n.z > 0.0 ? -p.y : p.y);
    } else if (abs(n.y) < abs(n.x)) {
        st = float2(sign(n.x) * p.y, -p.z);
    } else {
        st = float2(-sign(n.y) * p.x, -p.z);
    }
    st *= repeats;
    const float2 st_dx = ddx(st);
    const float2 st_dy = ddy(st);

    float2 plane;
    if (abs(n.z) > 0.5) {
        plane = p.xy;
    } else if (abs(n.x) > 0.5) {
        plane = p.yz;
    } else {
        plane = p.xz;
    }
    const float2 fine_cells = plane / 64.0;
    const float2 coarse_cells = plane / 512.0;
    const float2 fine_dx = ddx(fine_cells);
    const float2 fine_dy = ddy(fine_cells);
    const float2 coarse_dx = ddx(coarse_cells);
    const float2 coarse_dy = ddy(coarse_cells);

    float3 base = float3(0.72, 0.72, 0.72);
    bool has_image = false;
    if ((may_floor_image || may_wall_image) && textured >= 0.5) {
        if (may_floor_image && is_floor && floor_image > 0.5) {
            base = floor_tex.SampleGrad(repeat_sampler, st, st_dx, st_dy).rgb;
            has_image = true;
        } else if (may_wall_image && !is_floor && wall_image > 0.5) {
            base = wall_tex.SampleGrad(repeat_sampler, st, st_dx, st_dy).rgb;
            has_image = true;
        }
    }

    // A path that is the only one left is taken without testing the layer.
    const bool lightmapped =
        may_lightmap && (!(may_grid || may_vertex_colour) || (layer >= 0.0 && vertex_light < 0.5));
    const bool grid = !lightmapped && may_grid && (!may_vertex_colour || layer <= -1.5);
    float3 colour;
    if (lightmapped) {
        colour = base * hue_kept(2.0 * lightmaps.Sample(lightmap_sampler, input.uv_layer).rgb);
    } else if (grid) {
        const float shade = 0.6 + 0.4 * dot(n, light_direction);
        if (has_image) {
            colour = base * shade;
        } else {
            const float fine = 1.0 - min(1.0, min(border_pixels(fine_cells.x, float2(fine_dx.x, fine_dy.x)),
                                                  border_pixels(fine_cells.y, float2(fine_dx.y, fine_dy.y))));
            const float coarse = 1.0 - min(1.0, min(border_pixels(coarse_cells.x, float2(coarse_dx.x, coarse_dy.x)),
                                                    border_pixels(coarse_cells.y, float2(coarse_dx.y, coarse_dy.y))));
            const float grid_line = max(0.3 * fine, 0.7 * coarse);
            colour = float3(0.45, 0.47, 0.5) * shade * (1.0 - 0.5 * grid_line);
        }
    } else {
        colour = base * hue_kept(2.0 * input.colour);
    }
    if (textured > 0.5) {
        colour *= is_floor ? floor_tint.rgb : wall_tint.rgb;
    }
    return float4(colour, 1.0);
}
