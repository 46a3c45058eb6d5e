// The interface's layers, in order: a module may import from its own layer and the layers
// below it, never from one above. Features are one layer of folders that import no other
// feature; only the composition root (src/features.ts and src/laterFeatures.ts beside main.tsx)
// installs them.
// ARCHITECTURE.md shows the same order. Run by `make test` (target test-deps).

const LAYERS = [
  // Values every layer uses (store, port, the interface's exceptions); imports nothing of ours.
  { name: "core", path: "^src/core/" },
  // The transport to the host.
  { name: "ipc", path: "^src/ipc/" },
  // One typed wrapper per host command.
  { name: "host", path: "^src/host/" },
  // The storage layer over the SQL bridge.
  { name: "db", path: "^src/db/" },
  // One service module per record kind, the records the features share, the ports the
  // services call into.
  { name: "services", path: "^src/services/" },
  // Shared pieces; graph/ is the graph engine (layout and drawing) the graph views share.
  { name: "kit", path: "^src/(kit|graph|styles)/" },
  // The seams every feature plugs into: ports, screens, actions, keys, the frame's state.
  { name: "app", path: "^src/app/" },
  {
    name: "features",
    path: "^src/(ai|capture|detail|drafts|export|images|import|mcp|memos|palette|settings|setup|shortcuts|tagsLinks|update|vault)/",
  },
  // The main window's frame: it places the screens the features fill.
  { name: "frame", path: "^src/frame/" },
  // The composition root: main.tsx, App.tsx and the list of feature installers.
  { name: "root", path: "^src/[^/]+$" },
];

const FEATURES = LAYERS.find((layer) => layer.name === "features").path;

// Test code may put together what it tests with the pieces it needs, as the composition root
// does; no product module imports it.
const TEST_CODE = "(\\.test\\.tsx?|/test[A-Z][A-Za-z]*\\.tsx?|/[a-z][A-Za-z]*TestSupport\\.tsx?|/testSupport\\.tsx?|ForTests\\.tsx?|^src/db/testing\\.ts)$";

const upward = LAYERS.map((layer, index) => ({
  name: `${layer.name}-imports-only-below`,
  comment: `${layer.name} may import only from ${LAYERS.slice(0, index + 1).map((l) => l.name).join(", ")}`,
  severity: "error",
  from: { path: layer.path, pathNot: TEST_CODE },
  to: { path: "^src/", pathNot: LAYERS.slice(0, index + 1).map((l) => l.path) },
}));

module.exports = {
  forbidden: [
    {
      name: "no-circular",
      comment: "no module reaches itself through its imports, type-only imports counted",
      severity: "error",
      from: {},
      to: { circular: true },
    },
    {
      name: "in-a-layer",
      comment: "every module of src/ belongs to a layer",
      severity: "error",
      from: { path: "^src/", pathNot: LAYERS.map((l) => l.path) },
      to: {},
    },
    ...upward,
    {
      name: "features-import-no-other-feature",
      comment: "a feature reaches another only through the seams of app/ and the layers below",
      severity: "error",
      from: { path: `${FEATURES}`, pathNot: TEST_CODE },
      to: { path: FEATURES, pathNot: "^src/$1/" },
    },
    {
      name: "frame-imports-no-feature",
      comment: "the frame shows features only through the screen ports",
      severity: "error",
      from: { path: "^src/frame/" },
      to: { path: FEATURES },
    },
    {
      name: "product-imports-no-test-code",
      severity: "error",
      from: { path: "^src/", pathNot: TEST_CODE },
      to: { path: TEST_CODE },
    },
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    exclude: { path: "node_modules" },
    // Type-only imports are dependencies of the design too.
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: {
      exportsFields: ["exports"],
      conditionNames: ["import", "require", "node", "default", "types"],
      extensions: [".ts", ".tsx", ".js", ".d.ts"],
    },
  },
};
