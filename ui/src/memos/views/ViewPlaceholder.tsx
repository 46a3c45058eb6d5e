// What a view not in this build shows in its place.

import type { MemoView } from "../../frame/frameState";
import { Icon } from "../../kit/Icon";
import { TEXTS } from "../texts";
import { VIEWS } from "../Toolbar";

export function ViewPlaceholder({ view }: { view: MemoView }) {
  const info = VIEWS.find((v) => v.id === view)!;
  return (
    <div className="node-list__placeholder" data-testid={`view-placeholder-${view}`}>
      <span className="node-list__placeholder-tile">
        <Icon name={info.icon} size={20} />
      </span>
      <p>{TEXTS.viewNotBuilt(info.label)}</p>
    </div>
  );
}
