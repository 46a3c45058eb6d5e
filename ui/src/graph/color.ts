// Colour texts of the graph (tag colours, community colours, theme constants) to linear RGB
// triples for the GPU programs.

export type Rgb = readonly [number, number, number];

const GREY: Rgb = [0.5, 0.5, 0.5];
const cache = new Map<string, Rgb>();

export const GRAPH_COLORS = {
  pillFill: "oklch(0.345 0.008 255)",
  defaultBorder: "oklch(0.72 0.01 250)",
  link: "oklch(0.40 0.008 250)",
  linkSelected: "oklch(0.55 0.10 60)",
  focusRing: "oklch(0.55 0.012 255)",
  focusGlow: "oklch(0.70 0.13 60)",
  label: "oklch(0.90 0.008 255)",
} as const;

function srgbTransfer(c: number): number {
  const v = c <= 0.0031308 ? 12.92 * c : 1.055 * Math.pow(c, 1 / 2.4) - 0.055;
  return Math.min(1, Math.max(0, v));
}

export function oklchToRgb(l: number, c: number, hDeg: number): Rgb {
  const h = (hDeg * Math.PI) / 180;
  const a = c * Math.cos(h);
  const b = c * Math.sin(h);
  const l_ = l + 0.3963377774 * a + 0.2158037573 * b;
  const m_ = l - 0.1055613458 * a - 0.0638541728 * b;
  const s_ = l - 0.0894841775 * a - 1.291485548 * b;
  const L = l_ * l_ * l_;
  const M = m_ * m_ * m_;
  const S = s_ * s_ * s_;
  const r = 4.0767416621 * L - 3.3077115913 * M + 0.2309699292 * S;
  const g = -1.2684380046 * L + 2.6097574011 * M - 0.3413193965 * S;
  const bl = -0.0041960863 * L - 0.7034186147 * M + 1.707614701 * S;
  return [srgbTransfer(r), srgbTransfer(g), srgbTransfer(bl)];
}

const HEX = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;

/** Numbers of a functional colour: separated by blanks or commas, an optional "/ alpha" ignored. */
function functionArgs(text: string, prefix: string): { value: number; percent: boolean }[] | null {
  if (!text.startsWith(prefix) || !text.endsWith(")")) return null;
  const body = text.slice(prefix.length, -1).split("/")[0];
  const parts = body.split(/[\s,]+/).filter((p) => p.length > 0);
  if (parts.length < 3) return null;
  const out: { value: number; percent: boolean }[] = [];
  for (const part of parts.slice(0, 3)) {
    const m = /^([+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)(%|deg)?$/i.exec(part);
    if (!m) return null;
    out.push({ value: Number(m[1]), percent: m[2] === "%" });
  }
  return out;
}

function parse(text: string): Rgb {
  const t = text.trim();
  const hex = HEX.exec(t);
  if (hex) {
    let digits = hex[1];
    if (digits.length === 3) digits = digits.replace(/./g, (d) => d + d);
    const v = Number.parseInt(digits, 16);
    return [((v >> 16) & 255) / 255, ((v >> 8) & 255) / 255, (v & 255) / 255];
  }
  const lower = t.toLowerCase();
  const ok = functionArgs(lower, "oklch(");
  if (ok) {
    const l = ok[0].percent ? ok[0].value / 100 : ok[0].value;
    return oklchToRgb(l, ok[1].value, ok[2].value);
  }
  const rgb = functionArgs(lower, "rgb(");
  if (rgb) {
    const ch = (a: { value: number; percent: boolean }) => (a.percent ? a.value / 100 : a.value / 255);
    return [ch(rgb[0]), ch(rgb[1]), ch(rgb[2])];
  }
  return GREY;
}

/** The colour rule: hex, oklch() and rgb() texts; anything else is grey 0.5. */
export function parseColor(text: string | null | undefined): Rgb {
  if (text == null) return GREY;
  let rgb = cache.get(text);
  if (!rgb) {
    rgb = parse(text);
    cache.set(text, rgb);
  }
  return rgb;
}

export function rgbToNumber(rgb: Rgb): number {
  const to = (v: number) => Math.round(Math.min(1, Math.max(0, v)) * 255);
  return (to(rgb[0]) << 16) | (to(rgb[1]) << 8) | to(rgb[2]);
}
