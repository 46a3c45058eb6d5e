// GPU programs of the graph renderer. Scene coordinates go to screen pixels through
// uView = (k, pan x + k·w/2, pan y + k·h/2), then to clip space through the viewport size.
// Records name memos by index; their positions are read from the position table. Each vertex
// carries its quad's or link's record (vertices.ts); which corner or step it is follows from its index.

import { ATLAS_PAGE_HEIGHT, ATLAS_PAGE_WIDTH } from "./labelAtlas";

/** Memos per row of the position table (a float texture of x, y texels). */
export const POSITION_ROW = 1024;

const POSITIONS = /* glsl */ `
uniform highp sampler2D uPositions;

vec2 memoAt(float index) {
  int i = int(index + 0.5);
  return texelFetch(uPositions, ivec2(i % ${POSITION_ROW}, i / ${POSITION_ROW}), 0).xy;
}
`;

/** Corner of the quad this vertex is, in vertex order: (−½, −½), (½, −½), (½, ½), (−½, ½). */
const CORNER = /* glsl */ `
vec2 quadCorner() {
  int c = gl_VertexID % 4;
  return vec2(c == 1 || c == 2 ? 0.5 : -0.5, c >= 2 ? 0.5 : -0.5);
}
`;

export const PILL_VERTEX = /* glsl */ `#version 300 es
in vec3 aGeom;   // memo index; half width, half height (scene units)
in vec4 aStyle;  // base opacity, border width (px), border opacity, number of stops
in vec3 aStop0;
in vec3 aStop1;
in vec3 aStop2;
in vec3 aStop3;

uniform vec3 uView;
uniform float uRadius;
uniform vec2 uViewport;

out vec2 vLocal;
out vec2 vHalf;
out float vRadius;
out vec4 vStyle;
out vec3 vStop0;
out vec3 vStop1;
out vec3 vStop2;
out vec3 vStop3;
${POSITIONS}${CORNER}
void main() {
  vec2 corner = quadCorner();
  vec2 centre = uView.yz + uView.x * memoAt(aGeom.x);
  vec2 halfSize = uView.x * aGeom.yz;
  // Coverage ends half a border and half a pixel beyond the outline: a pixel more is margin enough.
  vec2 extent = halfSize + vec2(aStyle.y * 0.5 + 1.0);
  vec2 local = corner * 2.0 * extent;
  vec2 screen = centre + local;
  gl_Position = vec4(screen.x / uViewport.x * 2.0 - 1.0, 1.0 - screen.y / uViewport.y * 2.0, 0.0, 1.0);
  vLocal = local;
  vHalf = halfSize;
  vRadius = min(uView.x * uRadius, min(halfSize.x, halfSize.y));
  vStyle = aStyle;
  vStop0 = aStop0;
  vStop1 = aStop1;
  vStop2 = aStop2;
  vStop3 = aStop3;
}
`;

export const PILL_FRAGMENT = /* glsl */ `#version 300 es
precision highp float;
in vec2 vLocal;
in vec2 vHalf;
in float vRadius;
in vec4 vStyle;
in vec3 vStop0;
in vec3 vStop1;
in vec3 vStop2;
in vec3 vStop3;

uniform vec3 uFill;

out vec4 fragColor;

float roundedBox(vec2 p, vec2 b, float r) {
  vec2 q = abs(p) - b + vec2(r);
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

vec3 gradient(float t, float n) {
  if (n < 1.5) return vStop0;
  float s = clamp(t, 0.0, 1.0) * (n - 1.0);
  if (s < 1.0) return mix(vStop0, vStop1, s);
  if (s < 2.0 || n < 2.5) return mix(vStop1, vStop2, clamp(s - 1.0, 0.0, 1.0));
  return mix(vStop2, vStop3, clamp(s - 2.0, 0.0, 1.0));
}

void main() {
  float d = roundedBox(vLocal, vHalf, vRadius);
  float aa = max(fwidth(d), 1e-4);
  float bw = vStyle.y;
  // The border band is centred on the outline.
  float outer = clamp(0.5 - (d - bw * 0.5) / aa, 0.0, 1.0);
  float inner = clamp(0.5 - (d + bw * 0.5) / aa, 0.0, 1.0);
  float band = max(outer - inner, 0.0);
  float base = vStyle.x;
  float fillOpacity = inner * base;
  float borderOpacity = band * vStyle.z * base;
  vec3 border = gradient((vLocal.x + vHalf.x) / max(2.0 * vHalf.x, 1e-4), vStyle.w);
  vec3 colour = mix(uFill, border, borderOpacity);
  float alpha = max(fillOpacity, borderOpacity);
  fragColor = vec4(colour * alpha, alpha);
}
`;

export const DOT_VERTEX = /* glsl */ `#version 300 es
in vec2 aAt;     // memo index; offset from its centre along x (scene units)
in vec4 aColour; // rgb, base opacity

uniform vec3 uView;
uniform float uDotRadius;
uniform float uDotStroke;
uniform vec2 uViewport;

out vec2 vLocal;
out float vRadius;
out float vStroke;
out vec4 vColour;
${POSITIONS}${CORNER}
void main() {
  vec2 corner = quadCorner();
  float radius = uView.x * uDotRadius;
  float stroke = uView.x * uDotStroke;
  float extent = radius + stroke * 0.5 + 0.75;
  vec2 local = corner * 2.0 * extent;
  vec2 screen = uView.yz + uView.x * (memoAt(aAt.x) + vec2(aAt.y, 0.0)) + local;
  gl_Position = vec4(screen.x / uViewport.x * 2.0 - 1.0, 1.0 - screen.y / uViewport.y * 2.0, 0.0, 1.0);
  vLocal = local;
  vRadius = radius;
  vStroke = stroke;
  vColour = aColour;
}
`;

export const DOT_FRAGMENT = /* glsl */ `#version 300 es
precision highp float;
in vec2 vLocal;
in float vRadius;
in float vStroke;
in vec4 vColour;

uniform vec3 uFill;

out vec4 fragColor;

void main() {
  float d = length(vLocal);
  float disc = clamp(vRadius - d + 0.5, 0.0, 1.0);
  float ring = clamp(vStroke * 0.5 - abs(d - vRadius) + 0.5, 0.0, 1.0);
  vec3 colour = mix(vColour.rgb, uFill, ring);
  float alpha = max(disc, ring) * vColour.a;
  fragColor = vec4(colour * alpha, alpha);
}
`;

/** Links: a strip of segments along the quadratic curve per link. */
export const LINK_SEGMENTS = 16;

export const LINK_VERTEX = /* glsl */ `#version 300 es
in vec2 aEnds;   // source and target memo index
in vec4 aStroke; // width (px), rgb

uniform vec3 uView;
uniform vec2 uViewport;
uniform vec4 uCull;   // x0, y0, x1, y1 (scene units)
uniform float uOffset; // control point offset in scene units
uniform float uSegments; // segments of each strip

out float vAcross;
out float vHalfWidth;
out vec3 vColour;
${POSITIONS}
void main() {
  // Vertex 2i of a strip is step i on one side, 2i + 1 the same step on the other.
  int j = gl_VertexID % (2 * int(uSegments + 0.5) + 2);
  vec2 aSeg = vec2(float(j / 2) / uSegments, j % 2 == 0 ? -1.0 : 1.0);
  vec2 s = memoAt(aEnds.x);
  vec2 e = memoAt(aEnds.y);
  bool outside = max(s.x, e.x) < uCull.x || min(s.x, e.x) > uCull.z || max(s.y, e.y) < uCull.y || min(s.y, e.y) > uCull.w;
  vec2 S = uView.yz + uView.x * s;
  vec2 E = uView.yz + uView.x * e;
  vec2 d = E - S;
  float len = length(d);
  if (outside || len < 1e-3) {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    return;
  }
  vec2 C = (S + E) * 0.5 + uOffset * uView.x * vec2(-d.y, d.x) / len;
  float t = aSeg.x;
  vec2 P = mix(mix(S, C, t), mix(C, E, t), t);
  vec2 T = 2.0 * (1.0 - t) * (C - S) + 2.0 * t * (E - C);
  vec2 N = normalize(vec2(-T.y, T.x) + vec2(1e-9));
  float halfWidth = aStroke.x * 0.5;
  // Coverage is zero half a pixel beyond the stroke: the strip ends there, as most of a link's cost
  // is the pixels it spans.
  float across = aSeg.y * (halfWidth + 0.5);
  P += N * across;
  gl_Position = vec4(P.x / uViewport.x * 2.0 - 1.0, 1.0 - P.y / uViewport.y * 2.0, 0.0, 1.0);
  vAcross = across;
  vHalfWidth = halfWidth;
  vColour = aStroke.yzw;
}
`;

export const LINK_FRAGMENT = /* glsl */ `#version 300 es
precision highp float;
in float vAcross;
in float vHalfWidth;
in vec3 vColour;

out vec4 fragColor;

void main() {
  float alpha = clamp(vHalfWidth + 0.5 - abs(vAcross), 0.0, 1.0);
  fragColor = vec4(vColour * alpha, alpha);
}
`;

/** Focus ring dashes: one quad per dash, a straight piece of the circle in screen pixels. */
export const RING_VERTEX = /* glsl */ `#version 300 es
in vec4 aDash; // start x, y; end x, y (screen pixels)

uniform vec2 uViewport;
uniform float uHalfWidth;

out vec2 vLocal;
out float vLength;
${CORNER}
void main() {
  vec2 corner = quadCorner();
  vec2 d = aDash.zw - aDash.xy;
  float len = length(d);
  vec2 u = len > 1e-4 ? d / len : vec2(1.0, 0.0);
  vec2 n = vec2(-u.y, u.x);
  // One pixel beyond the dash on every side, so its edges can fade out.
  float along = (corner.x + 0.5) * (len + 2.0) - 1.0;
  float across = corner.y * 2.0 * (uHalfWidth + 1.0);
  vec2 p = aDash.xy + u * along + n * across;
  gl_Position = vec4(p.x / uViewport.x * 2.0 - 1.0, 1.0 - p.y / uViewport.y * 2.0, 0.0, 1.0);
  vLocal = vec2(along, across);
  vLength = len;
}
`;

export const RING_FRAGMENT = /* glsl */ `#version 300 es
precision highp float;
in vec2 vLocal;
in float vLength;

uniform float uHalfWidth;
uniform vec4 uColour; // rgb, opacity

out vec4 fragColor;

void main() {
  float across = clamp(uHalfWidth + 0.5 - abs(vLocal.y), 0.0, 1.0);
  float along = clamp(min(vLocal.x, vLength - vLocal.x) + 0.5, 0.0, 1.0);
  float alpha = across * along * uColour.a;
  fragColor = vec4(uColour.rgb * alpha, alpha);
}
`;

const ATLAS_SIZE = `vec2(${ATLAS_PAGE_WIDTH}.0, ${ATLAS_PAGE_HEIGHT}.0)`;

/** Labels: one quad per label, a picture of the atlas at its memo's label start. */
export const LABEL_VERTEX = /* glsl */ `#version 300 es
in vec2 aMemo;     // memo index; label start from its centre along x (scene units)
in vec4 aRect;     // x, y, width, height of the picture in the atlas (texels)
in vec2 aLook;     // resolution the text was drawn at, opacity

uniform vec3 uView;
uniform vec2 uViewport;

out vec2 vUV;
out float vOpacity;
${POSITIONS}${CORNER}
void main() {
  // 0..1 across and down the picture.
  vec2 corner = quadCorner() + 0.5;
  vec2 start = uView.yz + uView.x * (memoAt(aMemo.x) + vec2(aMemo.y, 0.0));
  // The picture's left middle sits at the start, one texel a 1/resolution of a unit, scaled with the view.
  vec2 size = aRect.zw / aLook.x;
  vec2 screen = start + uView.x * vec2(corner.x * size.x, (corner.y - 0.5) * size.y);
  gl_Position = vec4(screen.x / uViewport.x * 2.0 - 1.0, 1.0 - screen.y / uViewport.y * 2.0, 0.0, 1.0);
  vUV = (aRect.xy + corner * aRect.zw) / ${ATLAS_SIZE};
  vOpacity = aLook.y;
}
`;

export const LABEL_FRAGMENT = /* glsl */ `#version 300 es
precision highp float;
in vec2 vUV;
in float vOpacity;

uniform sampler2D uAtlas;

out vec4 fragColor;

void main() {
  fragColor = texture(uAtlas, vUV) * vOpacity;
}
`;
