// Seeded graphs for the benchmarks. The order of random draws is fixed: per memo its community,
// its tag count, each tag's colour, its word count, each word, then two normal draws (each a
// uniform kept above 1e-6 and a uniform angle); per link attempt the source, the same-community
// coin, then the target.

import { pillWidth } from "../pill";
import { GOLDEN_ANGLE, mulberry32, type Random } from "../random";
import type { RenderLink, RenderNode } from "../renderTypes";

export const TAG_COLORS = [
  "#e0608f",
  "#5fa8e0",
  "#62c08a",
  "#e0a85f",
  "#9d7fe0",
  "#e0e05f",
  "#5fe0d0",
  "#e07f5f",
  "#7fe05f",
  "#c05fe0",
] as const;

const FIRST_WORDS = [
  "atlas", "birch", "cedar", "delta", "ember", "fjord", "grove", "harbor", "iris", "juniper",
  "kelp", "lumen", "maple", "nova", "orbit", "prism", "quartz", "river", "sable", "tidal",
  "umber", "vale", "willow", "xenon", "yarrow", "zephyr", "amber", "basalt", "coral", "dune",
];

const OTHER_WORDS = [
  "notes", "draft", "plan", "idea", "list", "log", "map", "sketch", "trail", "field",
  "study", "brief", "memo", "thread", "index", "digest", "ledger", "journal", "outline", "recap",
  "survey", "query", "atlas", "garden",
];

export interface BenchNode extends RenderNode {
  community: number;
  tags: { id: string; colorHex: string }[];
}

export interface BenchGraph {
  nodes: BenchNode[];
  links: RenderLink[];
  communityColors: string[];
}

/** HSL (hue in degrees, saturation and lightness 0..1) as "#rrggbb". */
export function hslToHex(h: number, s: number, l: number): string {
  const a = s * Math.min(l, 1 - l);
  const f = (n: number) => {
    const k = (n + h / 30) % 12;
    const c = l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
    return Math.round(c * 255)
      .toString(16)
      .padStart(2, "0");
  };
  return `#${f(0)}${f(8)}${f(4)}`;
}

function normal(draw: Random): number {
  const u = Math.max(draw(), 1e-6);
  const v = draw();
  return Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * v);
}

export function communityCount(n: number): number {
  return Math.max(6, Math.min(40, Math.round(Math.sqrt(n) / 1.5)));
}

export function generateGraph(n: number): BenchGraph {
  const draw = mulberry32(1);
  const c = communityCount(n);
  const communityColors: string[] = [];
  const cx: number[] = [];
  const cy: number[] = [];
  for (let i = 0; i < c; i++) {
    communityColors.push(hslToHex((i * 360) / c, 0.55, 0.6));
    const d = 80 + 26 * Math.sqrt(n) * Math.sqrt(i / c);
    cx.push(d * Math.cos(i * GOLDEN_ANGLE));
    cy.push(d * Math.sin(i * GOLDEN_ANGLE));
  }
  const spread = 24 * Math.sqrt(n / c);
  const nodes: BenchNode[] = [];
  const members: number[][] = Array.from({ length: c }, () => []);
  for (let k = 0; k < n; k++) {
    const community = Math.floor(draw() * c);
    const tagCount = 1 + Math.floor(draw() * 4);
    const tags: { id: string; colorHex: string }[] = [];
    for (let t = 0; t < tagCount; t++) {
      const colour = Math.floor(draw() * TAG_COLORS.length);
      tags.push({ id: `t${colour}`, colorHex: TAG_COLORS[colour] });
    }
    const words = 1 + Math.floor(draw() * 3);
    const parts = [FIRST_WORDS[Math.floor(draw() * FIRST_WORDS.length)]];
    for (let w = 1; w < words; w++) parts.push(OTHER_WORDS[Math.floor(draw() * OTHER_WORDS.length)]);
    const name = parts.join(" ");
    const gx = normal(draw);
    const gy = normal(draw);
    members[community].push(k);
    nodes.push({
      id: `n${k}`,
      name,
      x: cx[community] + spread * gx,
      y: cy[community] + spread * gy,
      width: pillWidth(name, tags.length),
      tags,
      colorHex: TAG_COLORS[0],
      communityColor: communityColors[community],
      community,
    });
  }
  const links: RenderLink[] = [];
  const wanted = Math.round(1.3 * n);
  const seen = new Set<number>();
  for (let attempt = 0; attempt < 6 * wanted && links.length < wanted; attempt++) {
    const source = Math.floor(draw() * n);
    let target: number;
    if (draw() < 0.8) {
      const pool = members[nodes[source].community];
      target = pool[Math.floor(draw() * pool.length)];
    } else {
      target = Math.floor(draw() * n);
    }
    if (source === target) continue;
    const key = source < target ? source * n + target : target * n + source;
    if (seen.has(key)) continue;
    seen.add(key);
    links.push({ id: `e${links.length}`, source: `n${source}`, target: `n${target}` });
  }
  return { nodes, links, communityColors };
}
