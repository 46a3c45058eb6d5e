// Fills the classification port and the Drafts page's draftQueue port with the queue, and the
// settings page's "AI providers" and "Notifications" sections (the setup steps embed the first).

import { draftQueue } from "../../app/draftQueue";
import { agentQueue, classification, type QueueSummary } from "../../app/ports";
import { aiProvidersBody, settingsSections, type AiReadiness } from "../../app/screens";
import { createStore } from "../../core/store";
import { lazyScreen } from "../../kit/lazyScreen";
import {
  approveItem,
  changesSaved,
  discardItem,
  enqueueAgentDraft,
  enqueueAgentEdits,
  enqueueClassification,
  enqueueFolderImport,
  enqueueReclassifyBatch,
  enqueueReclassify,
  enqueueVocabularyProposal,
  loadPersistedQueue,
  queueSnapshot,
  readClassificationRequest,
  refineItem,
  removeItem,
  replaceItemDraft,
  replaceItemEditDraft,
  restoreItem,
  retryItem,
  runVocabularySuggestions,
  subscribeQueue,
} from "./queue";
import { installQueuePipelines } from "./queuePipelinesReal";

const summary = createStore<QueueSummary>({ count: 0, running: false });

/** An outside agent's tools act on the queue itself. */
export function fillAgentQueue(): void {
  agentQueue.fill({
    enqueueAgentDraft,
    enqueueAgentEdits,
    loadPersistedQueue,
    queueSnapshot,
    replaceItemDraft,
    replaceItemEditDraft,
    discardItem,
    restoreItem,
    changesSaved,
  });
}

/** The Drafts page reads and acts on the queue itself. */
export function fillDraftQueue(): void {
  draftQueue.fill({
    snapshot: queueSnapshot,
    subscribe: (listener) => subscribeQueue(() => listener()),
    retryItem,
    refineItem,
    runVocabularySuggestions: (id) => void runVocabularySuggestions(id),
    removeItem,
    approveItem,
  });
}

export function installClassificationQueue(): void {
  installQueuePipelines();
  subscribeQueue((items) => {
    const next = { count: items.length, running: items.some((item) => item.status === "running") };
    const now = summary.get();
    if (now.count !== next.count || now.running !== next.running) summary.set(next);
  });
  classification.fill({
    queue: summary,
    loadQueue: loadPersistedQueue,
    queueReclassification: (ids, guidelines, label) => void enqueueReclassify({ label, memoIds: ids, guidelines }),
    queueVocabularyProposal: (ids, label) => void enqueueVocabularyProposal({ label, memoIds: ids }),
    onEnqueue: (payload) => {
      const request = readClassificationRequest(payload);
      if (request) enqueueClassification(request);
    },
    enqueueFolderImport,
    enqueueReclassifyBatch,
  });
  fillAgentQueue();
  // Loaded when the settings page or the setup steps first draw them.
  const providers = () => import("../settings/AiProvidersSection");
  settingsSections.ai.fill(lazyScreen(() => providers().then((m) => m.AiProvidersSettings)));
  settingsSections.notifications.fill(lazyScreen(() => import("../settings/NotificationsSection").then((m) => m.NotificationsSection)));
  aiProvidersBody.fill(
    lazyScreen(() =>
      providers().then(({ AiProvidersSection }) =>
        function AiProvidersBody(props: { onReadiness?: (ready: AiReadiness) => void }) {
          return <AiProvidersSection hideHeading onReadyChange={props.onReadiness} />;
        },
      ),
    ),
  );
  fillDraftQueue();
}
