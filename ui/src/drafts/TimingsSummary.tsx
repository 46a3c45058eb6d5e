// The run's timings in a card's top bar: one line, and a detail grid on click.

import { useState } from "react";
import type { Timings } from "../services/ai/classifierTypes";
import { timingsDetail, timingsLine } from "./timings";

export function TimingsSummary({ modelId, timings }: { modelId: string; timings: Timings }) {
  const [open, setOpen] = useState(false);
  const detail = open ? timingsDetail(timings) : null;
  return (
    <div className="timings-summary" data-testid="timings-summary">
      <button type="button" className="timings-summary__line" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
        {timingsLine(modelId, timings)}
      </button>
      {detail && (
        <div className="timings-summary__detail">
          <dl className="timings-summary__grid">
            {detail.rows.map(([label, value]) => (
              <div key={label} className="timings-summary__row">
                <dt>{label}</dt>
                <dd>{value}</dd>
              </div>
            ))}
          </dl>
          {detail.rounds.map((line) => (
            <div key={line} className="timings-summary__round">
              {line}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
