import { Component, type ErrorInfo, type ReactNode } from "react";
import type { RootOptions } from "react-dom/client";
import { Icon } from "./Icon";
import "./view-boundary.css";
import { failureMessage } from "../core/errors";

export const VIEW_BOUNDARY_TEXTS = {
  title: "Something went wrong here",
  fallback: "Failed to show this part of the window.",
  retry: "Try again",
} as const;

export interface ViewBoundaryProps {
  /** Names the view in the diagnostic line. */
  name: string;
  /** "view" fills its screen, "section" sits inline within one, "overlay" floats in a corner. */
  variant?: "view" | "section" | "overlay";
  /** A change of this value shows the children again after a failure. */
  resetKey?: unknown;
  children?: ReactNode;
}

interface ViewBoundaryState {
  error: { message: string } | null;
}

function kindOf(error: unknown): string {
  return error instanceof Error ? error.name : typeof error;
}

/**
 * Error reporting of the page's root. A thrown message may quote what the user typed or a
 * note's text, so diagnostics name only the kind of failure: the boundary that caught it
 * logs its view, and one that escaped every boundary is logged here.
 */
export const ROOT_ERROR_OPTIONS: Pick<RootOptions, "onCaughtError" | "onUncaughtError"> = {
  onCaughtError: () => {},
  onUncaughtError: (error) => console.error(`[view] the page failed: ${kindOf(error)}`),
};

/**
 * Catches what one view throws while it renders, so the failure stays inside that view: the
 * rest of the window keeps running and keeps what the user typed. The failed view shows the
 * error and a way to show it again.
 */
export class ViewBoundary extends Component<ViewBoundaryProps, ViewBoundaryState> {
  state: ViewBoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): ViewBoundaryState {
    return { error: { message: failureMessage(error, VIEW_BOUNDARY_TEXTS.fallback) } };
  }

  componentDidCatch(error: unknown, _info: ErrorInfo): void {
    console.error(`[view] ${this.props.name} failed: ${kindOf(error)}`);
  }

  componentDidUpdate(previous: ViewBoundaryProps): void {
    if (this.state.error && !Object.is(previous.resetKey, this.props.resetKey)) this.setState({ error: null });
  }

  private readonly retry = () => this.setState({ error: null });

  render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    const variant = this.props.variant ?? "view";
    return (
      <div className={`view-error view-error--${variant}`} role="alert" data-testid="view-error" data-view={this.props.name}>
        <span className="view-error__tile">
          <Icon name="alert" size={variant === "view" ? 20 : 15} />
        </span>
        <div className="view-error__body">
          <p className="view-error__title">{VIEW_BOUNDARY_TEXTS.title}</p>
          <p className="view-error__message">{error.message}</p>
        </div>
        <button type="button" className="view-error__retry" onClick={this.retry}>
          {VIEW_BOUNDARY_TEXTS.retry}
        </button>
      </div>
    );
  }
}
