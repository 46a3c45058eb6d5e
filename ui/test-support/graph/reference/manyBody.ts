// The many-body force the layout used before it could be spread over workers: one thread, and
// coincident nodes jiggled with the simulation's random source. Kept only as the reference the
// tests and the layout benchmark compare against; the product does not import it.

interface BodyNode {
  x: number;
  y: number;
  vx: number;
  vy: number;
}

interface ManyBodyForce {
  (alpha: number): void;
  initialize(nodes: BodyNode[], random: () => number): void;
}

const THETA2 = 0.81;
const DISTANCE_MIN2 = 1;
const MAX_DEPTH = 48;

export function referenceManyBodyForce(strength: number, distanceMax: number): ManyBodyForce {
  let nodes: BodyNode[] = [];
  let random: () => number = Math.random;
  const dMax2 = distanceMax * distanceMax;

  let cap = 0;
  let child = new Int32Array(0); // 4 per cell, −1 when empty
  let head = new Int32Array(0); // first point of a leaf, −1 for an internal cell or an empty leaf
  let cx0 = new Float64Array(0);
  let cy0 = new Float64Array(0);
  let size = new Float64Array(0);
  let depth = new Int32Array(0);
  let value = new Float64Array(0);
  let mx = new Float64Array(0);
  let my = new Float64Array(0);
  let cells = 0;
  let px = new Float64Array(0);
  let py = new Float64Array(0);
  let ax = new Float64Array(0);
  let ay = new Float64Array(0);
  let next = new Int32Array(0);
  let order = new Int32Array(0);
  let stack = new Int32Array(256);

  const jiggle = () => (random() - 0.5) * 1e-6;

  function grow(): void {
    const c = Math.max(64, cap * 2);
    const copyI = (a: Int32Array, n: number, fill: number) => {
      const b = new Int32Array(n).fill(fill);
      b.set(a);
      return b;
    };
    const copyF = (a: Float64Array, n: number) => {
      const b = new Float64Array(n);
      b.set(a);
      return b;
    };
    child = copyI(child, 4 * c, -1);
    head = copyI(head, c, -1);
    depth = copyI(depth, c, 0);
    cx0 = copyF(cx0, c);
    cy0 = copyF(cy0, c);
    size = copyF(size, c);
    value = copyF(value, c);
    mx = copyF(mx, c);
    my = copyF(my, c);
    cap = c;
  }

  function newCell(x: number, y: number, s: number, d: number): number {
    if (cells === cap) grow();
    const c = cells++;
    child[4 * c] = child[4 * c + 1] = child[4 * c + 2] = child[4 * c + 3] = -1;
    head[c] = -1;
    cx0[c] = x;
    cy0[c] = y;
    size[c] = s;
    depth[c] = d;
    return c;
  }

  function insert(i: number): void {
    const x = px[i];
    const y = py[i];
    let c = 0;
    for (;;) {
      const half = size[c] / 2;
      if (head[c] === -1 && child[4 * c] === -1 && child[4 * c + 1] === -1 && child[4 * c + 2] === -1 && child[4 * c + 3] === -1) {
        // Empty leaf (only the root can be one).
        head[c] = i;
        next[i] = -1;
        return;
      }
      if (head[c] >= 0) {
        const j = head[c];
        if ((px[j] === x && py[j] === y) || depth[c] >= MAX_DEPTH) {
          next[i] = head[c];
          head[c] = i;
          return;
        }
        // Split the leaf: push its points one level down.
        head[c] = -1;
        let p = j;
        while (p >= 0) {
          const q = next[p];
          const qx = px[p] >= cx0[c] + half ? 1 : 0;
          const qy = py[p] >= cy0[c] + half ? 1 : 0;
          const k = 4 * c + qx + 2 * qy;
          let leaf = child[k];
          if (leaf < 0) {
            leaf = newCell(cx0[c] + qx * half, cy0[c] + qy * half, half, depth[c] + 1);
            child[k] = leaf;
          }
          next[p] = head[leaf];
          head[leaf] = p;
          p = q;
        }
      }
      const qx = x >= cx0[c] + half ? 1 : 0;
      const qy = y >= cy0[c] + half ? 1 : 0;
      const k = 4 * c + qx + 2 * qy;
      const target = child[k];
      if (target < 0) {
        const leaf = newCell(cx0[c] + qx * half, cy0[c] + qy * half, half, depth[c] + 1);
        child[k] = leaf;
        head[leaf] = i;
        next[i] = -1;
        return;
      }
      c = target;
    }
  }

  function build(n: number): void {
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (let i = 0; i < n; i++) {
      const node = nodes[i];
      px[i] = node.x;
      py[i] = node.y;
      if (node.x < minX) minX = node.x;
      if (node.x > maxX) maxX = node.x;
      if (node.y < minY) minY = node.y;
      if (node.y > maxY) maxY = node.y;
    }
    cells = 0;
    const s = Math.max(maxX - minX, maxY - minY, 1) * (1 + 1e-9) + 1e-9;
    newCell(minX, minY, s, 0);
    for (let i = 0; i < n; i++) insert(i);
    // Cells were created parents first, so a reverse walk sees children before parents.
    for (let c = cells - 1; c >= 0; c--) {
      if (head[c] >= 0) {
        let v = 0;
        let sx = 0;
        let sy = 0;
        let w = 0;
        for (let p = head[c]; p >= 0; p = next[p]) {
          v += strength;
          w += 1;
          sx += px[p];
          sy += py[p];
        }
        value[c] = v;
        mx[c] = sx / w;
        my[c] = sy / w;
        continue;
      }
      let v = 0;
      let w = 0;
      let sx = 0;
      let sy = 0;
      for (let q = 0; q < 4; q++) {
        const k = child[4 * c + q];
        if (k < 0) continue;
        const a = Math.abs(value[k]);
        if (a === 0) continue;
        v += value[k];
        w += a;
        sx += a * mx[k];
        sy += a * my[k];
      }
      value[c] = v;
      mx[c] = w > 0 ? sx / w : 0;
      my[c] = w > 0 ? sy / w : 0;
    }
  }

  const force = ((alpha: number) => {
    const n = nodes.length;
    if (n === 0 || strength === 0) return;
    if (px.length < n) {
      px = new Float64Array(n);
      py = new Float64Array(n);
      ax = new Float64Array(n);
      ay = new Float64Array(n);
      next = new Int32Array(n);
      order = new Int32Array(n);
    }
    build(n);
    // Visit the nodes in tree order: neighbours walk the same cells one after another.
    let filled = 0;
    let top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const c = stack[--top];
      if (head[c] >= 0) {
        for (let p = head[c]; p >= 0; p = next[p]) order[filled++] = p;
        continue;
      }
      if (top + 4 > stack.length) {
        const s = new Int32Array(stack.length * 2);
        s.set(stack);
        stack = s;
      }
      for (let q = 3; q >= 0; q--) {
        const k = child[4 * c + q];
        if (k >= 0) stack[top++] = k;
      }
    }
    for (let o = 0; o < filled; o++) {
      const i = order[o];
      const x0 = px[i];
      const y0 = py[i];
      let fx = 0;
      let fy = 0;
      top = 0;
      stack[top++] = 0;
      while (top > 0) {
        const c = stack[--top];
        const v = value[c];
        if (v === 0) continue;
        let x = mx[c] - x0;
        let y = my[c] - y0;
        const w = size[c];
        let l = x * x + y * y;
        if (head[c] < 0) {
          if ((w * w) / THETA2 < l) {
            if (l < dMax2) {
              if (x === 0) {
                x = jiggle();
                l += x * x;
              }
              if (y === 0) {
                y = jiggle();
                l += y * y;
              }
              if (l < DISTANCE_MIN2) l = Math.sqrt(DISTANCE_MIN2 * l);
              fx += (x * v * alpha) / l;
              fy += (y * v * alpha) / l;
            }
            continue;
          }
          // Nearest point of the cell; nothing in it can reach when that is beyond the limit.
          const ex = x0 < cx0[c] ? cx0[c] - x0 : x0 > cx0[c] + w ? x0 - cx0[c] - w : 0;
          const ey = y0 < cy0[c] ? cy0[c] - y0 : y0 > cy0[c] + w ? y0 - cy0[c] - w : 0;
          if (ex * ex + ey * ey >= dMax2) continue;
          if (top + 4 > stack.length) {
            const s = new Int32Array(stack.length * 2);
            s.set(stack);
            stack = s;
          }
          for (let q = 3; q >= 0; q--) {
            const k = child[4 * c + q];
            if (k >= 0) stack[top++] = k;
          }
          continue;
        }
        // Leaf: its points one by one (coincident points share their offsets).
        for (let p = head[c]; p >= 0; p = next[p]) {
          if (p === i) continue;
          x = px[p] - x0;
          y = py[p] - y0;
          l = x * x + y * y;
          if (l >= dMax2) continue;
          if (x === 0) {
            x = jiggle();
            l += x * x;
          }
          if (y === 0) {
            y = jiggle();
            l += y * y;
          }
          if (l < DISTANCE_MIN2) l = Math.sqrt(DISTANCE_MIN2 * l);
          const s = (strength * alpha) / l;
          fx += x * s;
          fy += y * s;
        }
      }
      ax[i] = fx;
      ay[i] = fy;
    }
    for (let i = 0; i < n; i++) {
      nodes[i].vx += ax[i];
      nodes[i].vy += ay[i];
    }
  }) as ManyBodyForce;

  force.initialize = (n: BodyNode[], r: () => number) => {
    nodes = n;
    random = r;
  };
  return force;
}
