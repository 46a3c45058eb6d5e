// Fills the classification port and the Drafts page's draftQueue port with the queue, and the
// settings page's "AI providers" and "Notifications" sections (the setup steps embed the first).

import { draftQueue, type DraftQueueItem } from "../app/draftQueue";
import { classification, type QueueSummary } from "../app/ports";
import { aiProvidersBody, settingsSections } from "../app/screens";
import { createStore } from "../core/store";
import {
  approveItem,
  enqueueClassification,
  enqueueReclassify,
  enqueueVocabularyProposal,
  loadPersistedQueue,
  queueSnapshot,
  readClassificationRequest,
  refineItem,
  removeItem,
  retryItem,
  runVocabularySuggestions,
  subscribeQueue,
} from "./queue";
import { installQueuePipelines } from "./queuePipelinesReal";
import { AiProvidersSection, AiProvidersSettings } from "./settings/AiProvidersSection";
import { NotificationsSection } from "./settings/NotificationsSection";

const summary = createStore<QueueSummary>({ count: 0, running: false });

/** The Drafts page reads and acts on the queue itself. */
export function fillDraftQueue(): void {
  draftQueue.fill({
    snapshot: () => queueSnapshot() as unknown as DraftQueueItem[],
    subscribe: (listener) => subscribeQueue(() => listener()),
    retryItem,
    refineItem,
    runVocabularySuggestions: (id) => void runVocabularySuggestions(id),
    removeItem,
    approveItem,
    runs: true,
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
  });
  settingsSections.ai.fill(AiProvidersSettings);
  settingsSections.notifications.fill(NotificationsSection);
  aiProvidersBody.fill((props) => <AiProvidersSection hideHeading onReadyChange={props.onReadiness} />);
  fillDraftQueue();
}
