// Every text of the setup steps.
export const SETUP_TEXTS = {
  // The Settings page's Setup section
  sectionTitle: "Setup",
  sectionDescription:
    "Reopen the guided setup steps - handy for re-checking how capturing is set up. Nothing here changes your workspace or data.",
  reopenSetup: "Reopen setup",
  barTitle: "quenlow",
  dialogBarTitle: "Setup",
  closeSetup: "Close setup",
  welcome: "Welcome to Quenlow",
  intro: "A few quick steps so capturing works. Only choosing a workspace is required - you can do the rest now or later.",
  dialogIntro: "Reopen any time - nothing here is lost.",
  required: "Required",
  optional: "Optional",
  done: "Done",
  workspaceIntro:
    "Choose a folder to store your knowledge graph. Pick an empty folder to start fresh, or one that already contains a Quenlow workspace.",
  storedHere: "Your graph is stored here.",
  workspaceBadge: "Workspace",
  existingFound: "Existing Quenlow workspace found - it will be used.",
  emptyFolder: "Empty folder - a fresh workspace will be created here.",
  besideFiles: "No workspace here yet - a new one will be created beside the files.",
  workspaceFound: "Workspace found",
  newWorkspace: "New workspace",
  change: "Change",
  noWorkspace: "No workspace selected yet. Quenlow keeps every memo, tag, and link as plain files inside this folder.",
  chooseFolder: "Choose folder…",
  aiIntro:
    "Add an API key for each provider you use - one key unlocks all of that provider's models. Then choose which model classifies captures and which finds related memos. Until this is set up, captures are still saved - they just aren't classified.",
  // What Linux needs in place of the macOS automation permission and the browser's Apple
  // Events switch: an X11 session for the front window, and a browser's debugging port.
  captureIntro:
    "Capturing reads the app or web page in front of you and turns it into a memo. On Linux, Quenlow reads the window in front through an X11 session. For web pages, start your Chromium-family browser with a remote debugging port (for example “chromium --remote-debugging-port=9222”) so Quenlow can read the open tab - browsers never offer that on their own. Every program on this computer can then drive that browser with its cookies and signed-in sites, so give it a separate profile (its --user-data-dir option). Set a shortcut, then run a test capture to confirm it all works.",
  testTitle: "Test capture",
  testText: "Capture whatever's in front of Quenlow right now to check that it can read it.",
  captureWorks: "Capture works",
  runTest: "Run a test capture",
  runAgain: "Run again",
  switchTo: (n: number) => `Switch to your browser or app… ${n}`,
  capturing: "Capturing…",
  back: "Back",
  next: "Next",
  settingUp: "Setting up…",
  finishing: "Finishing…",
  skip: "Skip for now",
  sampleAddress: "example.com/articles/a-great-article",
  sampleSite: "example.com",
  sampleTitle: "A Great Article",
  classifyInBackground: "Classify in background",
} as const;
